#include "local/repo_root.h"

#include "base/strings.h"
#include "local/app_dir.h"
#include "local/child_process.h"
#include "local/fs.h"

namespace ostrel::local {
namespace {

// Built on first use, so that HOME is read only when a root is looked up.
const Cache& GitToplevelCache() {
  static const Cache cache(CacheDir() + "/git-toplevel");
  return cache;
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
