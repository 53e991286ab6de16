#include "local/repo_root.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

class RepoRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.IsolateGit(home_.path()).Set("GIT_CEILING_DIRECTORIES", std::filesystem::path(work_.path()).parent_path());
  }
  size_t Entries() const {
    if (!std::filesystem::exists(cache_.Dir())) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(cache_.Dir()), {}));
  }
  void FakeGit(const std::string& script) {
    work_.WriteFile("bin/git", "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(work_.Join("bin/git"), std::filesystem::perms::owner_all);
    env_.Set("PATH", work_.Join("bin") + ":/usr/bin:/bin");
  }

  test::TempDir home_, work_, cache_dir_;
  test::ScopedEnv env_;
  Cache cache_{cache_dir_.Join("git-toplevel")};
};

TEST_F(RepoRootTest, OutsideARepositoryIsEmptyAndNotCached) {
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(RepoRootTest, FoundFromASubdirectoryAndCached) {
  ASSERT_EQ(test::RunGit(home_.path(), work_.path(), {"init", "-q"}).exit_code, 0);
  std::filesystem::create_directories(work_.Join("a/b"));
  EXPECT_EQ(RepoRootWith(cache_, work_.Join("a/b")), work_.path());
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(cache_.Get(work_.Join("a/b")), work_.path());

  // A later lookup within the TTL is served without git.
  FakeGit("exit 1");
  EXPECT_EQ(RepoRootWith(cache_, work_.Join("a/b")), work_.path());
}

TEST_F(RepoRootTest, ReportedRootIsCleaned) {
  FakeGit("echo '/srv//repo/./x/../'");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "/srv/repo");
}

TEST_F(RepoRootTest, EmptyOutputOrFailureIsNotCached) {
  FakeGit("echo '  '");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  FakeGit("echo /srv/repo; exit 128");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(RepoRootTest, ProcessCacheLivesUnderTheCacheDir) {
  // The process-wide cache directory is fixed on first use; point it here.
  env_.Set("TRELK_CACHE_DIR", cache_dir_.path());
  ASSERT_EQ(test::RunGit(home_.path(), work_.path(), {"init", "-q"}).exit_code, 0);
  EXPECT_EQ(RepoRoot(work_.path()), work_.path());
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace ostrel::local
