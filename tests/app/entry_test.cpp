// The program entry with pairs of its own: the order in which start-up
// reports what goes wrong, and when a pair the build checked is built.
#include "app/entry.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::app {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The run writes its results to descriptor 1 itself: that goes to a file
// for the while.
Outcome RunCapturing(const std::vector<EmbeddedPair>& pairs,
                     std::vector<std::string> argv = {"ostrel-kdl-write", "--version"}) {
  test::TempDir dir;
  const std::string path = dir.Join("stdout");
  std::cout.flush();
  int saved_fd = dup(STDOUT_FILENO);
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDOUT_FILENO);
  close(file);
  std::ostringstream err;
  std::streambuf* saved_err = std::cerr.rdbuf(err.rdbuf());
  int status = Run(argv, pairs, "v0.0.0-test");
  std::cerr.rdbuf(saved_err);
  std::cout.flush();
  dup2(saved_fd, STDOUT_FILENO);
  close(saved_fd);
  return {status, test::ReadFileOrEmpty(path), err.str()};
}

// An embedded pair is built before the audit preflight, while git runs; its
// failure must still come second.
TEST(Entry, AuditFailureIsReportedBeforeAnEmbeddedPairFails) {
  test::TempDir home;
  home.WriteFile("plain", "x");
  test::ScopedEnv env;
  env.Unset("OSTREL_ENTRY_TEST_SPEC");
  const EmbeddedPair broken{"wrap ostrel-kdl-write ops shop {", R"({"openapi":"3.0.3","paths":{}})", "",
                            "OSTREL_ENTRY_TEST_SPEC"};

  env.Set("HOME", home.Join("plain"));
  Outcome blocked = RunCapturing({broken});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_THAT(blocked.err, StartsWith("ostrel-kdl-write: fatal: audit: mkdir "));
  EXPECT_EQ(blocked.err.find("trelkfile"), std::string::npos) << blocked.err;

  env.Set("HOME", home.path());
  Outcome failed = RunCapturing({broken});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, StartsWith("ostrel-kdl-write: parse trelkfile: "));
}

// A pair that carries a checked path hangs under the root unbuilt and is
// built when a command line enters it, and so are its resource groups. The
// build gives a path only to a pair that builds whole; this one does not (no
// operation answers its grant), so the moment its group is built shows.
TEST(Entry, ACheckedPairIsBuiltWhenACommandLineReachesIt) {
  test::TempDir home;
  test::ScopedEnv env;
  env.Set("HOME", home.path());
  env.Unset("OSTREL_ENTRY_TEST_SPEC");
  const std::string unresolvable =
      R"({"openapi":"3.0.3","paths":{"/things":{"get":{"operationId":"listThings","responses":{}}}}})";
  const std::string policy =
      "wrap ostrel-kdl-write ops shop {\n  spec shop.json\n  base-url \"https://shop.test\"\n"
      "  auth bearer { value env SHOP_TOKEN; }\n  can get item\n}\n";
  const EmbeddedPair pair{policy, unresolvable, "", "OSTREL_ENTRY_TEST_SPEC", "ostrel-kdl-write\tops\tshop"};

  Outcome version = RunCapturing({pair});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "ostrel-kdl-write version v0.0.0-test\n");

  Outcome listed = RunCapturing({pair}, {"ostrel-kdl-write", "ops", "--help"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("   shop   spec-driven ostrel-kdl-write ops shop verbs\n"));
  Outcome groups = RunCapturing({pair}, {"ostrel-kdl-write", "ops", "shop", "--help"});
  EXPECT_EQ(groups.status, 0) << groups.err;
  EXPECT_THAT(groups.out, HasSubstr(" item operations\n"));

  for (const auto& reached : {std::vector<std::string>{"ostrel-kdl-write", "ops", "shop", "item", "--help"},
                              std::vector<std::string>{"ostrel-kdl-write", "ops", "shop", "item", "get", "x"},
                              std::vector<std::string>{"ostrel-kdl-write", "ops", "shop", "describe"}}) {
    Outcome built = RunCapturing({pair}, reached);
    EXPECT_EQ(built.status, 1);
    EXPECT_THAT(built.err, StartsWith("ostrel-kdl-write: specverb: ")) << built.err;
  }

  // An override file replaces the checked bytes: the pair mounts at start.
  home.WriteFile("override.json", unresolvable);
  env.Set("OSTREL_ENTRY_TEST_SPEC", home.Join("override.json"));
  Outcome overridden = RunCapturing({pair});
  EXPECT_EQ(overridden.status, 1);
  EXPECT_THAT(overridden.err, StartsWith("ostrel-kdl-write: specverb: ")) << overridden.err;
}

}  // namespace
}  // namespace ostrel::app
