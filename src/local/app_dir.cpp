/*
 * Derives the program's file locations and environment variable names from one process-wide
 * directory name. AppDir and SetAppDir guard that name with a shared mutex; the other functions
 * read it through AppDir on each call, so a change affects later results but not strings already
 * returned.
 */
#include "local/app_dir.h"

#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "local/repo_slug.h"

namespace ostrel::local {
namespace {

constexpr std::string_view kDefaultAppDir = ".trelk";

std::shared_mutex& AppDirMutex() {
  static std::shared_mutex mu;
  return mu;
}

// Touch this only with AppDirMutex held. As a function-local static it is built on first use,
// whatever the order of static initialisation.
std::string& AppDirSetting() {
  static std::string name;
  return name;
}

std::string Join(std::string dir, std::string_view name) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += name;
  return dir;
}

}  // namespace

std::string AppDir() {
  std::shared_lock lock(AppDirMutex());
  const std::string& name = AppDirSetting();
  // Returns a copy made under the lock, so no caller keeps a reference that SetAppDir could
  // change.
  return name.empty() ? std::string(kDefaultAppDir) : name;
}

void SetAppDir(std::string name) {
  std::unique_lock lock(AppDirMutex());
  AppDirSetting() = std::move(name);
}

std::string BaseName() {
  std::string dir = AppDir();
  size_t start = dir.find_first_not_of('.');
  return start == std::string::npos ? "" : dir.substr(start);
}

std::string EnvName(std::string_view suffix) {
  std::string name;
  bool pending_underscore = false;
  // ".my--app.v2" gives "MY_APP_V2": the two dashes set the flag once, and the underscore is
  // written only when another kept character follows.
  for (unsigned char c : BaseName()) {
    c = static_cast<unsigned char>(std::toupper(c));
    bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      pending_underscore = true;
      continue;
    }
    // Leading and trailing runs vanish, inner runs become one "_".
    if (pending_underscore && !name.empty()) name += '_';
    pending_underscore = false;
    name += static_cast<char>(c);
  }
  if (name.empty()) name = "TRELK";
  name += suffix;
  return name;
}

Result<std::string> HomeDir(const Environment& env) {
  auto home = NonEmpty(env, "HOME");
  if (!home) return Fail("$HOME is not defined");
  return *home;
}

std::string CacheDir(const Environment& env) {
  // A configured directory is used whole, with neither the application directory nor "cache"
  // added.
  if (auto configured = NonEmpty(env, EnvName("_CACHE_DIR"))) return *configured;
  Result<std::string> home = HomeDir(env);
  std::string base = home ? *home : NonEmpty(env, "TMPDIR").value_or("/tmp");
  return Join(Join(base, AppDir()), "cache");
}

Result<std::string> GlobalDir(const Environment& env) {
  Result<std::string> home = HomeDir(env);
  if (!home) return FailPrefix("config: resolve home: ", home.error());
  return Join(*home, AppDir());
}

Result<std::string> DefaultAuditPath(const Environment& env) {
  Result<std::string> global = GlobalDir(env);
  if (!global) return global;
  return Join(Join(*global, "audit"), RepoAuditSlug() + ".jsonl");
}

}  // namespace ostrel::local
