/*
 * Checks the names and paths derived from the application directory: the environment variable
 * prefix, the cache directory, the global directory and the audit file. Variables come from a
 * MapEnvironment, so the real environment is not consulted for them.
 */
#include "local/app_dir.h"

#include <gtest/gtest.h>

#include "local/repo_slug.h"

namespace ostrel::local {
namespace {

// SetAppDir changes state that outlives a test, so the destructor sets it again and no name leaks
// into the next one.
class AppDirTest : public ::testing::Test {
 protected:
  ~AppDirTest() override { SetAppDir(""); }
  MapEnvironment env_;
};

TEST_F(AppDirTest, DefaultNames) {
  EXPECT_EQ(AppDir(), ".trelk");
  EXPECT_EQ(BaseName(), "trelk");
  EXPECT_EQ(EnvName("_CACHE_DIR"), "TRELK_CACHE_DIR");
}

// Leading dots go, each run of other characters becomes one underscore, and underscores at the
// ends are dropped: ".a--b..c" gives A_B_C. A name with nothing left falls back to TRELK.
TEST_F(AppDirTest, EnvNameSanitisesTheBaseName) {
  struct Case {
    const char* dir;
    const char* want;
  } cases[] = {
      {"..my app!", "MY_APP_X"},
      {".a--b..c", "A_B_C_X"},
      {"._x_", "X_X"},
      {"...", "TRELK_X"},
      {".!!", "TRELK_X"},
  };
  for (const auto& c : cases) {
    SetAppDir(c.dir);
    EXPECT_EQ(EnvName("_X"), c.want) << c.dir;
  }
}

// The steps build on each other, removing one source at a time: the variable as given, then HOME,
// TMPDIR and /tmp.
TEST_F(AppDirTest, CacheDirSources) {
  env_.Set("HOME", "/home/someone");
  env_.Set("TRELK_CACHE_DIR", "relative/cache");
  EXPECT_EQ(CacheDir(env_), "relative/cache");

  env_.Set("TRELK_CACHE_DIR", "");
  EXPECT_EQ(CacheDir(env_), "/home/someone/.trelk/cache");

  env_.Unset("HOME");
  env_.Set("TMPDIR", "/var/tmp/x");
  EXPECT_EQ(CacheDir(env_), "/var/tmp/x/.trelk/cache");

  env_.Unset("TMPDIR");
  EXPECT_EQ(CacheDir(env_), "/tmp/.trelk/cache");

  env_.Set("HOME", "");
  EXPECT_EQ(CacheDir(env_), "/tmp/.trelk/cache");
}

// Unlike CacheDir, these have no temporary fallback; without HOME both return the same error.
TEST_F(AppDirTest, GlobalDirAndAuditPath) {
  env_.Set("HOME", "/home/someone");
  EXPECT_EQ(GlobalDir(env_).value(), "/home/someone/.trelk");
  EXPECT_EQ(DefaultAuditPath(env_).value(), "/home/someone/.trelk/audit/" + RepoAuditSlug() + ".jsonl");

  env_.Unset("HOME");
  ASSERT_FALSE(GlobalDir(env_));
  EXPECT_EQ(GlobalDir(env_).error().Text(), "config: resolve home: $HOME is not defined");
  ASSERT_FALSE(DefaultAuditPath(env_));
  EXPECT_EQ(DefaultAuditPath(env_).error().Text(), "config: resolve home: $HOME is not defined");
}

}  // namespace
}  // namespace ostrel::local
