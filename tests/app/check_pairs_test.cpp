// The build step that decides which embedded pairs the program may leave
// unbuilt until a command line reaches them.
#include <gtest/gtest.h>

#include "openapi/prepared.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::app {
namespace {

constexpr char kDescription[] =
    R"({"openapi":"3.0.3","paths":{"/items/{id}":{"get":{"operationId":"getItem",)"
    R"("parameters":[{"name":"id","in":"path","required":true,"schema":{"type":"string"}}]}}}})";

std::string Policy(const std::string& wrap) {
  return "wrap " + wrap + " {\n  spec shop.json\n  base-url \"https://shop.test\"\n" +
         "  auth bearer { value env SHOP_TOKEN; }\n  can get item\n}\n";
}

TEST(CheckPairs, OnlyPairsThatBuildFromTheirOwnBytesInAPlaceOfTheirOwnGetAPath) {
  test::TempDir dir;
  struct Pair {
    std::string name, policy, description, want;
  };
  const std::vector<Pair> pairs = {
      {"builds", Policy("prog ops shop"), kDescription, "prog\tops\tshop"},
      {"unresolved", Policy("prog ops bare"), R"({"openapi":"3.0.3","paths":{}})", ""},
      {"fetches", Policy("prog ops fetched"), "-", ""},
      {"unparsed", "wrap prog ops broken {", kDescription, ""},
      {"shares-a-place-1", Policy("prog ops twin"), kDescription, ""},
      {"shares-a-place-2", Policy("prog ops twin"), kDescription, ""},
      {"holds-another", Policy("prog deep"), kDescription, ""},
      {"inside-another", Policy("prog deep inner"), kDescription, ""},
      {"too-short", Policy("prog"), kDescription, ""},
  };
  std::vector<std::string> argv = {OSTREL_CHECK_PAIRS};
  for (const auto& pair : pairs) {
    dir.WriteFile(pair.name + ".kdl", pair.policy);
    argv.push_back(dir.Join(pair.name + ".kdl"));
    if (pair.description == "-") {
      argv.push_back("-");
    } else {
      dir.WriteFile(pair.name + ".json", pair.description);
      argv.push_back(dir.Join(pair.name + ".json"));
    }
    argv.push_back("-");  // no index: the description is loaded whole
    argv.push_back(dir.Join(pair.name + ".txt"));
  }
  auto run = test::RunProcess({.argv = argv});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const auto& pair : pairs) {
    EXPECT_EQ(test::ReadFileOrEmpty(dir.Join(pair.name + ".txt")), pair.want) << pair.name;
  }

  auto unreadable =
      test::RunProcess({.argv = {OSTREL_CHECK_PAIRS, dir.Join("none.kdl"), "-", "-", dir.Join("x.txt")}});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_NE(unreadable.err.find("ostrel-check-pairs: "), std::string::npos) << unreadable.err;
}

// The build prepared an index for both descriptions it embeds, and every
// operation reads through it as it reads from the whole text.
TEST(CheckPairs, TheProgramsOwnDescriptionsArePreparedAndAgreeWithTheirIndex) {
  for (const char* n : {"0", "1"}) {
    const std::string text = test::ReadFileOrEmpty(OSTREL_PROGRAM_PAIRS "/description" + std::string(n) + ".json");
    const std::string index = test::ReadFileOrEmpty(OSTREL_PROGRAM_PAIRS "/description" + std::string(n) + ".index");
    ASSERT_NE(text, "") << n;
    ASSERT_NE(index, "") << n;
    auto agrees = openapi::CheckPrepared(text, index);
    EXPECT_TRUE(agrees) << n << ": " << agrees.error().Text();
  }
}

// Both surfaces of this build are checked, so a run builds at most the one
// its command line enters.
TEST(CheckPairs, TheProgramsOwnPairsAreLeftUnbuiltUntilUsed) {
  EXPECT_EQ(test::ReadFileOrEmpty(OSTREL_PROGRAM_PAIRS "/checked0.txt"), "ostrel-kdl-write\tops\tforgejo");
  EXPECT_EQ(test::ReadFileOrEmpty(OSTREL_PROGRAM_PAIRS "/checked1.txt"), "ostrel-kdl-write\tops\tsignoz");
}

}  // namespace
}  // namespace ostrel::app
