#include "local/repo_slug.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "local/child_process.h"

namespace ostrel::local {
namespace {

constexpr auto kGitTimeout = std::chrono::seconds(2);

std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  size_t start = s.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(kSpace) - start + 1);
}

}  // namespace

Result<std::string> GitOriginURL(const std::string& dir) {
  ChildOptions options;
  options.dir = dir;
  options.timeout = kGitTimeout;
  auto out = ChildStdout({"git", "remote", "get-url", "origin"}, options);
  if (!out) return out;
  return std::string(TrimSpace(*out));
}

std::string ResolveRepoSlug(const std::string& dir) {
  auto url = GitOriginURL(dir);
  if (!url || url->empty()) return std::string(kUnrootedSlug);
  return SlugOfRemote(*url);
}

std::string RepoAuditSlug() {
  static std::mutex mu;
  static std::optional<std::string> cached;
  std::lock_guard lock(mu);
  if (!cached) cached = ResolveRepoSlug();
  return *cached;
}

}  // namespace ostrel::local
