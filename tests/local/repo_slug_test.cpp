/*
 * Checks how the address of a git remote becomes the slug for a repository, first on plain
 * strings, then on real repositories made in temporary directories. The string tests follow the
 * split into owner and repo, the clean-up of characters and the bound on length. The git tests set
 * up an isolated home, a remote or a replaced PATH before they look up the slug, and expect
 * `_unrooted` when no origin can be had. The last test changes the working directory of the whole
 * process and has to put it back.
 */
#include "local/repo_slug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/sha256.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

// Blanks around the remote are ignored and only its last two path segments count, so
// `group/sub/tools` gives `sub-tools`. An empty segment is no owner, which leaves `acme//tools`
// unrooted. The `.git` ending goes only when nothing follows it: in `tools.git/` it stays, and its
// dot turns into a dash.
TEST(RepoSlug, RemoteForms) {
  struct Case {
    const char* remote;
    const char* slug;
  } cases[] = {
      {"git@host.test:Acme/Tools.git", "acme-tools"},
      {"https://host.test/acme/tools/", "acme-tools"},
      {"ssh://git@host.test:2222/acme/tools", "acme-tools"},
      {"https://host.test/acme/tools.git/", "acme-tools-git"},
      {"https://host.test/acme/tools.git", "acme-tools"},
      {"https://host.test/group/sub/tools", "sub-tools"},
      {"https://host.test/tools", "_unrooted"},
      {"https://host.test/My_Org/Repo.Name", "my-org-repo-name"},
      {".git", "_unrooted"},
      {"  git@host.test:acme/tools.git\n", "acme-tools"},
      {"/srv/git/acme/tools.git", "acme-tools"},
      {"../acme/tools", "acme-tools"},
      {"tools", "_unrooted"},
      {"", "_unrooted"},
      {"https://host.test", "_unrooted"},
      {"https://host.test/acme//tools", "_unrooted"},
      {"https://host.test/a%20b/c", "a-b-c"},
      {"git@host.test:", "_unrooted"},
  };
  for (const auto& c : cases) EXPECT_EQ(SlugOfRemote(c.remote), c.slug) << c.remote;
}

TEST(RepoSlug, OwnerAndRepoParts) {
  auto parsed = ParseOwnerRepo("ssh://git@host.test:2222/acme/tools");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->owner, "acme");
  EXPECT_EQ(parsed->repo, "tools");
  // Without its outer slashes this is one segment, too few for an owner and a repo.
  EXPECT_FALSE(SplitOwnerRepo("/only/"));
  EXPECT_EQ(SplitOwnerRepo("/a/b/c/")->owner, "b");
}

// A slug too long for a file name is cut and marked with its digest: the same
// slug always gets the same name, slugs that share their beginning do not,
// and one that fits is left as it is.
TEST(RepoSlug, LongSlugsAreShortenedWithADigest) {
  const std::string fits(kMaxSlugBytes, 'a');
  EXPECT_EQ(BoundedSlug(fits), fits);
  // Both begin with the same `kMaxSlugBytes` bytes, so a plain cut would make them equal. Only a
  // digest of the whole slug tells them apart.
  const std::string a = std::string(kMaxSlugBytes, 'b') + "-one", b = std::string(kMaxSlugBytes, 'b') + "-two";
  const std::string shortA = BoundedSlug(a);
  EXPECT_EQ(shortA.size(), kMaxSlugBytes);
  // The mark takes 17 bytes, an underscore and 16 hex digits, which brings the name to exactly the
  // bound.
  EXPECT_EQ(shortA, std::string(kMaxSlugBytes - 17, 'b') + "_" + Sha256Hex(a).substr(0, 16));
  EXPECT_EQ(BoundedSlug(a), shortA);
  EXPECT_NE(BoundedSlug(b), shortA);
  // A cut that ends in "-" loses it.
  const std::string dashed = std::string(kMaxSlugBytes - 18, 'c') + "-" + std::string(40, 'd');
  // The cut keeps `kMaxSlugBytes - 17` bytes, the last of them the dash. Dropping it makes this
  // name one byte shorter than the bound.
  EXPECT_EQ(BoundedSlug(dashed), std::string(kMaxSlugBytes - 18, 'c') + "_" + Sha256Hex(dashed).substr(0, 16));
  // The bound applies after lowercasing, so the digest is that of the lowercase slug.
  EXPECT_EQ(SlugOfRemote("https://host.test/acme/" + std::string(300, 'R')),
            BoundedSlug("acme-" + std::string(300, 'r')));
}

TEST(RepoSlug, Sanitize) {
  EXPECT_EQ(SanitizeSlug("My_Org-Repo.Name"), "my-org-repo-name");
  EXPECT_EQ(SanitizeSlug("--a---b--"), "a-b");
  EXPECT_EQ(SanitizeSlug("ÄÖ"), "_unrooted");
  EXPECT_EQ(SanitizeSlug("---"), "_unrooted");
  // The two bytes of one UTF-8 letter form a single run and give one dash.
  EXPECT_EQ(SanitizeSlug("x\xc3\xa4y"), "x-y");
}

class RepoSlugGit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Git stops its upward search below the parent of the work directory. Otherwise a repository
    // further up could supply an origin to the tests that expect none.
    env_.IsolateGit(home_.path()).Set("GIT_CEILING_DIRECTORIES", std::filesystem::path(work_.path()).parent_path());
  }
  void InitRepo(const std::string& origin) {
    ASSERT_EQ(test::RunGit(home_.path(), work_.path(), {"init", "-q"}).exit_code, 0);
    if (!origin.empty()) {
      ASSERT_EQ(test::RunGit(home_.path(), work_.path(), {"remote", "add", "origin", origin}).exit_code, 0);
    }
  }
  test::TempDir home_, work_;
  test::ScopedEnv env_;
};

TEST_F(RepoSlugGit, SlugFromOrigin) {
  InitRepo("git@host.test:Acme/Tools.git");
  EXPECT_EQ(GitOriginURL(work_.path()).value(), "git@host.test:Acme/Tools.git");
  EXPECT_EQ(ResolveRepoSlug(work_.path()), "acme-tools");
}

TEST_F(RepoSlugGit, NoOriginOrNoRepositoryIsUnrooted) {
  EXPECT_EQ(ResolveRepoSlug(work_.path()), "_unrooted");
  InitRepo("");
  EXPECT_FALSE(GitOriginURL(work_.path()));
  EXPECT_EQ(ResolveRepoSlug(work_.path()), "_unrooted");
}

TEST_F(RepoSlugGit, GitMissingIsUnrooted) {
  InitRepo("git@host.test:acme/tools.git");
  // Set only after `InitRepo`, which needs git itself. Nothing creates `empty-bin`, so the search
  // of PATH finds no git.
  env_.Set("PATH", work_.Join("empty-bin"));
  EXPECT_EQ(ResolveRepoSlug(work_.path()), "_unrooted");
}

TEST_F(RepoSlugGit, SlowGitIsKilledAfterTwoSeconds) {
  // With `exec` the sleep takes over the shell's process, so killing that process leaves no
  // sleeping child behind.
  work_.WriteFile("bin/git", "#!/bin/sh\nexec sleep 30\n");
  std::filesystem::permissions(work_.Join("bin/git"), std::filesystem::perms::owner_all);
  env_.Set("PATH", work_.Join("bin") + ":/usr/bin:/bin");
  auto start = std::chrono::steady_clock::now();
  auto url = GitOriginURL(work_.path());
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(url);
  EXPECT_NE(url.error().Text().find("timed out after 2s"), std::string::npos) << url.error().Text();
  // The lower bound allows a little slack under two seconds; the upper one is far below the 30
  // seconds the script would sleep.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(RepoSlugCache, ComputedOnceAndFixed) {
  std::string first = RepoAuditSlug();
  test::TempDir elsewhere;
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  EXPECT_EQ(RepoAuditSlug(), first);
  // Restored before `elsewhere` goes out of scope, so the process does not stay in a directory
  // about to be removed.
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace ostrel::local
