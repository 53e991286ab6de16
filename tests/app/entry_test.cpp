// The program entry with pairs of its own: the order in which start-up
// reports what goes wrong, and when a pair the build checked is built.
#include "app/entry.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "support/process.h"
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

// A pair under `ops shop` granting `get item`.
constexpr char kShopPolicy[] =
    "wrap ostrel-kdl-write ops shop {\n  spec shop.json\n  base-url \"https://shop.test\"\n"
    "  auth bearer { value env SHOP_TOKEN; }\n  can get item\n}\n";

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
  const EmbeddedPair pair{kShopPolicy, unresolvable, "", "OSTREL_ENTRY_TEST_SPEC", "ostrel-kdl-write\tops\tshop"};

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

// The shop pair over a description as the build embeds it: the
// description prepared (ostrel-prepare-description) and the pair checked
// (ostrel-check-pairs).
struct BuiltPair {
  std::string description, index, checked_path;

  EmbeddedPair Pair() const {
    return {kShopPolicy, description, "", "OSTREL_ENTRY_TEST_SPEC", checked_path, index};
  }
};

BuiltPair Build(const test::TempDir& dir, const std::string& description) {
  dir.WriteFile("policy.kdl", kShopPolicy);
  dir.WriteFile("in.json", description);
  auto prepared = test::RunProcess(
      {.argv = {OSTREL_PREPARE_DESCRIPTION, dir.Join("in.json"), dir.Join("out.json"), dir.Join("out.index")}});
  EXPECT_EQ(prepared.exit_code, 0) << prepared.err;
  EXPECT_EQ(prepared.err, "");
  auto checked = test::RunProcess({.argv = {OSTREL_CHECK_PAIRS, dir.Join("policy.kdl"), dir.Join("out.json"),
                                            dir.Join("out.index"), dir.Join("checked.txt")}});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  return {test::ReadFileOrEmpty(dir.Join("out.json")), test::ReadFileOrEmpty(dir.Join("out.index")),
          test::ReadFileOrEmpty(dir.Join("checked.txt"))};
}

// A description the build could not prepare gets no index and no checked
// path: the program loads it whole at start and stops there with the
// message loading gives, as it did before descriptions were prepared.
TEST(Entry, ADescriptionTheBuildCouldNotPrepareStopsStartUpWithItsOwnMessage) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.Set("HOME", dir.path());
  env.Unset("OSTREL_ENTRY_TEST_SPEC");
  struct Case {
    const char* name;
    std::string description;
    const char* message;
  };
  const Case cases[] = {
      {"not JSON", R"({"openapi":"3.0.3","paths":{"/items/{id}":{"get":{}}})",
       "specverb: unrecognized spec version (want swagger 2.x or openapi 3.x)"},
      {"no paths", R"({"openapi":"3.0.3","paths":{}})", "specverb: spec has no paths"},
      {"swagger 3", R"({"swagger":"3.0","paths":{"/a":{}}})",
       "specverb: unrecognized spec version (want swagger 2.x or openapi 3.x)"},
      {"two bodies",
       R"({"swagger":"2.0","paths":{"/items/{id}":{"get":{"operationId":"getItem","parameters":[)"
       R"({"name":"a","in":"body"},{"name":"b","in":"body"}]}}}})",
       "specverb: upgrade swagger 2.0 to openapi 3.x: GET /items/{id}: operation has more than one body parameter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuiltPair built = Build(dir, c.description);
    EXPECT_EQ(built.index, "");
    EXPECT_EQ(built.checked_path, "");
    const EmbeddedPair pair = built.Pair();
    Outcome run = RunCapturing({pair}, {"ostrel-kdl-write", "ops", "shop", "item", "get", "1", "--dry-run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("ostrel-kdl-write: ") + c.message + "\n");
    Outcome version = RunCapturing({pair});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.err, std::string("ostrel-kdl-write: ") + c.message + "\n");
  }
}

// What the build prepares of a description that loads: a pair built from
// its index runs as one loaded whole.
TEST(Entry, APreparedPairRunsAsOneLoadedWhole) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.Set("HOME", dir.path());
  env.Unset("OSTREL_ENTRY_TEST_SPEC");
  env.Set("SHOP_TOKEN", "t");
  const BuiltPair built =
      Build(dir, R"({"swagger":"2.0","paths":{"/items/{id}":{"get":{"operationId":"getItem","parameters":[)"
                 R"({"name":"id","in":"path","required":true,"type":"string"},)"
                 R"({"name":"q","in":"query","type":"integer"}]}}}})");
  EXPECT_NE(built.index, "");
  EXPECT_EQ(built.checked_path, "ostrel-kdl-write\tops\tshop");
  const EmbeddedPair prepared = built.Pair();
  EmbeddedPair whole = prepared;
  whole.checked_path = whole.description_index = {};
  const std::vector<std::string> args = {"ostrel-kdl-write", "ops", "shop", "item", "get", "7", "--q", "3",
                                         "--dry-run", "--output", "json"};
  Outcome viaIndex = RunCapturing({prepared}, args);
  Outcome loadedWhole = RunCapturing({whole}, args);
  EXPECT_EQ(viaIndex.status, 0) << viaIndex.err;
  EXPECT_EQ(viaIndex.out, loadedWhole.out);
  EXPECT_NE(viaIndex.out.find("https://shop.test/items/7?q=3"), std::string::npos) << viaIndex.out;
}

}  // namespace
}  // namespace ostrel::app
