#include "local/repo_root.h"

#include <memory>
#include <mutex>

#include "base/strings.h"
#include "local/app_dir.h"
#include "local/child_process.h"
#include "local/fs.h"

namespace ostrel::local {
namespace {

const Cache& GitToplevelCache() {
  static std::once_flag once;
  static std::unique_ptr<Cache> cache;
  std::call_once(once, [] { cache = std::make_unique<Cache>(CacheDir() + "/git-toplevel"); });
  return *cache;
}

}  // namespace

std::string RepoRootWith(const Cache& cache, const std::string& dir) {
  if (auto hit = cache.Get(dir)) return *hit;
  auto out = ChildStdout({"git", "-C", dir, "rev-parse", "--show-toplevel"});
  if (!out) return "";
  std::string root(TrimSpace(*out));
  if (root.empty()) return "";
  root = CleanPath(root);
  (void)cache.Set(dir, root, kGitToplevelTTL);  // a cache that cannot be written only costs speed
  return root;
}

std::string RepoRoot(const std::string& dir) { return RepoRootWith(GitToplevelCache(), dir); }

}  // namespace ostrel::local
