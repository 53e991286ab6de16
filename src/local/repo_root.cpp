#include "local/repo_root.h"

#include <map>
#include <mutex>

#include "base/control_escape.h"
#include "base/strings.h"
#include "local/app_dir.h"
#include "local/child_process.h"
#include "local/fs.h"
#include "local/git_lookup.h"

namespace ostrel::local {
namespace {

// Directories whose answer a process keeps; a process never works in many.
constexpr size_t kKnownDirectories = 64;

// Built on first use, so that HOME is read only when a root is looked up.
const Cache& GitToplevelCache(const Environment& env) {
  static const Cache cache(CacheDir(env) + "/git-toplevel", OSTREL_REPO_ROOT_CACHE_MAX_BYTES);
  return cache;
}

}  // namespace

bool IsPlausibleRoot(std::string_view root) {
  // HasControls lets tab and newline pass, which text lays out with; a path
  // has no use for them.
  bool layout = root.find_first_of("\t\n") != std::string_view::npos;
  return root.starts_with('/') && CleanPath(root) == root && !layout && !HasControls(root);
}

std::string RepoRootWith(const Cache& cache, const std::string& dir) {
  // Anyone who can write the cache directory can plant an entry: what it
  // holds is checked like git's own answer, and a root that fails is looked
  // up again (and the entry replaced).
  if (auto hit = cache.Get(dir); hit && IsPlausibleRoot(*hit)) return *hit;
  ChildOptions options;
  options.timeout = kGitLookupTimeout;
  auto out = ChildStdout({"git", "-C", dir, "rev-parse", "--show-toplevel"}, options);
  if (!out) return "";
  std::string root(TrimSpace(*out));
  if (root.empty()) return "";
  root = CleanPath(root);
  if (!IsPlausibleRoot(root)) return "";
  (void)cache.Set(dir, root, kGitToplevelTTL);  // a cache that cannot be written only costs speed
  return root;
}

std::string RepoRoot(const std::string& dir, const Environment& env) {
  // A process that runs many verbs (a tool server) asks for the same
  // directory every time: the answer, "no repository" included, is kept for
  // the process, which a root found by git is not left to outlive anyway.
  static std::mutex mu;
  static std::map<std::string, std::string, std::less<>>* known = new std::map<std::string, std::string, std::less<>>();
  std::lock_guard lock(mu);
  if (auto it = known->find(dir); it != known->end()) return it->second;
  std::string root = RepoRootWith(GitToplevelCache(env), dir);
  if (known->size() < kKnownDirectories) known->emplace(dir, root);
  return root;
}

}  // namespace ostrel::local
