/*
 * Checks how a directory's repository root is found by running git, cleaned, judged plausible and
 * cached. RepoRootWith takes a cache from the test, while RepoRoot uses the one shared by the
 * process. Some tests run real git on a temporary repository; others put a script named git first
 * on PATH to control the answer, the exit code or the delay.
 */
#include "local/repo_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "local/git_lookup.h"

#include "support/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

class RepoRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ceiling stops git from searching above the temporary directory, so a repository that
    // happens to enclose it is not found.
    env_.IsolateGit(home_.path()).Set("GIT_CEILING_DIRECTORIES", std::filesystem::path(work_.path()).parent_path());
  }
  size_t Entries() const {
    // The cache directory may not exist before the first entry, and a directory_iterator would
    // throw on it.
    if (!std::filesystem::exists(cache_.Dir())) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(cache_.Dir()), {}));
  }
  void FakeGit(const std::string& script) {
    work_.WriteFile("bin/git", "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(work_.Join("bin/git"), std::filesystem::perms::owner_all);
    // The system directories stay on PATH so that the script can still find tools such as sleep.
    env_.Set("PATH", work_.Join("bin") + ":/usr/bin:/bin");
  }

  test::TempDir home_, work_, cache_dir_;
  test::ScopedEnv env_;
  // The process-wide cache test counts entries here through Entries(), so this subdirectory name
  // must match the one RepoRoot uses.
  Cache cache_{cache_dir_.Join("git-toplevel"), 4096};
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
  // The key is the directory asked about, not the root that was found.
  EXPECT_EQ(cache_.Get(work_.Join("a/b")), work_.path());

  // A later lookup within the TTL is served without git.
  FakeGit("exit 1");
  EXPECT_EQ(RepoRootWith(cache_, work_.Join("a/b")), work_.path());
}

TEST_F(RepoRootTest, ReportedRootIsCleaned) {
  FakeGit("echo '/srv//repo/./x/../'");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "/srv/repo");
}

// Output counts only with a zero exit: the second script prints a usable path but fails.
TEST_F(RepoRootTest, EmptyOutputOrFailureIsNotCached) {
  FakeGit("echo '  '");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  FakeGit("echo /srv/repo; exit 128");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  EXPECT_EQ(Entries(), 0u);
}

// "/srv/\xc2\x9brepo" holds U+009B, a control character outside ASCII, and \xff is not valid
// UTF-8. An ordinary non-ASCII letter such as ü passes.
TEST(IsPlausibleRoot, OnlyAbsoluteCleanPathsWithoutControls) {
  EXPECT_TRUE(IsPlausibleRoot("/srv/repo"));
  EXPECT_TRUE(IsPlausibleRoot("/srv/my repo \"quoted\" ü"));
  EXPECT_TRUE(IsPlausibleRoot("/"));
  for (const char* root : {"", "srv/repo", "./repo", "/srv/repo/", "/srv//repo", "/srv/./repo", "/srv/x/../repo",
                           "/srv/re\npo", "/srv/re\rpo", "/srv/re\tpo", "/srv/\x1b[2Jrepo", "/srv/\xc2\x9brepo",
                           "/srv/\xffrepo"}) {
    EXPECT_FALSE(IsPlausibleRoot(root)) << root;
  }
}

// A planted entry is not trusted: git is asked again and the entry replaced.
TEST_F(RepoRootTest, PlantedEntriesAreCheckedLikeGitsAnswer) {
  FakeGit("echo /srv/real");
  const std::string dir = work_.path(), path = cache_.KeyToPath(dir);
  // These fail for a newline, for being relative and for not being clean. Each round plants over
  // the good entry that the round before left.
  for (const char* planted : {"/srv/fake\n{\"verb\":\"forged\"}", "relative", "/srv/../etc"}) {
    ASSERT_TRUE(cache_.Set(dir, planted, kGitToplevelTTL));
    EXPECT_EQ(RepoRootWith(cache_, dir), "/srv/real") << planted;
    EXPECT_EQ(cache_.Get(dir), "/srv/real");
  }
  // Too large for the bound, or a FIFO that would block its reader.
  std::filesystem::resize_file(path, cache_.MaxEntryBytes() + 1);
  EXPECT_EQ(RepoRootWith(cache_, dir), "/srv/real");
  std::filesystem::remove(path);
  // Opening a FIFO for reading normally blocks until a writer appears, and this test has none.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(RepoRootWith(cache_, dir), "/srv/real");
}

TEST_F(RepoRootTest, ImplausibleAnswerOfGitIsNotUsedNorCached) {
  FakeGit("printf '/srv/re\\npo\\n'");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  FakeGit("echo srv/repo");
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(RepoRootTest, GitThatHangsIsGivenUpAfterTheLookupTimeout) {
  // exec replaces the shell with sleep, so stopping the child stops sleep itself and leaves no
  // grandchild holding the output open.
  FakeGit("exec sleep 30");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RepoRootWith(cache_, work_.path()), "");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, kGitLookupTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(took, kGitLookupTimeout + std::chrono::seconds(3));
}

TEST_F(RepoRootTest, ProcessCacheLivesUnderTheCacheDir) {
  // The process-wide cache directory is fixed on first use; point it here.
  MapEnvironment env({{"TRELK_CACHE_DIR", cache_dir_.path()}});
  ASSERT_EQ(test::RunGit(home_.path(), work_.path(), {"init", "-q"}).exit_code, 0);
  // RepoRoot must not have been called earlier in the same process, or the cache directory would
  // already be fixed elsewhere and Entries() would find nothing.
  EXPECT_EQ(RepoRoot(work_.path(), env), work_.path());
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(RepoRootTest, AProcessAsksGitOnceADirectoryEvenOutsideARepository) {
  // A tool server asks for its working directory at every call: the answer,
  // "no repository" included, is the process's from the first lookup on.
  MapEnvironment env({{"TRELK_CACHE_DIR", cache_dir_.path()}});
  FakeGit("echo run >>" + work_.Join("runs") + "; exit 128");
  std::filesystem::create_directories(work_.Join("outside"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RepoRoot(work_.Join("outside"), env), "");
  // The script adds a line for each run, so a single line after three lookups means git was asked
  // once.
  EXPECT_EQ(test::ReadFileOrEmpty(work_.Join("runs")), "run\n");
}

}  // namespace
}  // namespace ostrel::local
