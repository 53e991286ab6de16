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

Result<RunningChild> StartGitOriginURL(const std::string& dir) {
  ChildOptions options;
  options.dir = dir;
  options.timeout = kGitTimeout;
  return StartChild({"git", "remote", "get-url", "origin"}, options);
}

// Waits for the lookup: its trimmed output, or a failure for a non-zero exit.
Result<std::string> OriginURLOf(RunningChild& git) {
  auto run = git.Wait();
  if (!run) return Fail(run.error());
  if (run->exit_code != 0) return Fail("git: exit status " + std::to_string(run->exit_code));
  return std::string(TrimSpace(run->out));
}

// A failed lookup or an empty URL leaves the process unrooted.
std::string SlugOfOriginAnswer(const Result<std::string>& url) {
  if (!url || url->empty()) return std::string(kUnrootedSlug);
  return SlugOfRemote(*url);
}

}  // namespace

Result<std::string> GitOriginURL(const std::string& dir) {
  auto git = StartGitOriginURL(dir);
  if (!git) return Fail(git.error());
  return OriginURLOf(*git);
}

std::string ResolveRepoSlug(const std::string& dir) { return SlugOfOriginAnswer(GitOriginURL(dir)); }

namespace {

struct ProcessSlug {
  std::mutex mu;
  std::optional<std::string> slug;
  std::optional<Result<RunningChild>> pending;
};

ProcessSlug& TheProcessSlug() {
  static ProcessSlug state;
  return state;
}

}  // namespace

void StartRepoAuditSlug() {
  ProcessSlug& state = TheProcessSlug();
  std::lock_guard lock(state.mu);
  if (!state.slug && !state.pending) state.pending = StartGitOriginURL("");
}

std::string RepoAuditSlug() {
  ProcessSlug& state = TheProcessSlug();
  std::lock_guard lock(state.mu);
  if (state.slug) return *state.slug;
  if (state.pending) {
    Result<RunningChild>& git = *state.pending;
    state.slug = SlugOfOriginAnswer(git ? OriginURLOf(*git) : Result<std::string>(Fail(git.error())));
    state.pending.reset();
  } else {
    state.slug = ResolveRepoSlug();
  }
  return *state.slug;
}

}  // namespace ostrel::local
