// The word rules behind resource matching.
#include <gtest/gtest.h>

#include "engine/words.h"

namespace ostrel::engine {
namespace {

using V = std::vector<std::string>;

TEST(Singularize, DropsOneFinalSOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"repos", "repo"},   {"issues", "issue"},     {"tasks", "task"}, {"branches", "branche"},
      {"address", "address"}, {"S", ""},            {"REPOS", "repo"}, {"Repo", "repo"},
      {"search", "search"}, {"status", "statu"},    {"", ""},          {"ss", "ss"},
  };
  for (auto [word, want] : cases) {
    EXPECT_EQ(Singularize(word), want) << word;
    // The in-place comparison agrees with the built word, and with nothing near it.
    EXPECT_TRUE(SingularIs(word, want)) << word;
    EXPECT_FALSE(SingularIs(word, std::string(want) + "s")) << word;
    if (*want) {
      EXPECT_FALSE(SingularIs(word, std::string_view(want).substr(1))) << word;
    }
  }
}

TEST(IsPlural, EndsInSingleS) {
  EXPECT_TRUE(isPlural("repos"));
  EXPECT_TRUE(isPlural("REPOS"));
  EXPECT_TRUE(isPlural("s"));
  EXPECT_FALSE(isPlural("address"));
  EXPECT_FALSE(isPlural("repo"));
  EXPECT_FALSE(isPlural(""));
  EXPECT_FALSE(isPlural("search"));
}

TEST(SplitPath, DropsEmptyPieces) {
  EXPECT_EQ(SplitPath("/repos/{owner}/{repo}"), (V{"repos", "{owner}", "{repo}"}));
  EXPECT_EQ(SplitPath("//a///b/"), (V{"a", "b"}));
  EXPECT_EQ(SplitPath("/"), V{});
  EXPECT_EQ(SplitPath(""), V{});
}

TEST(IsParamSegment, NeedsBothBraces) {
  EXPECT_TRUE(IsParamSegment("{owner}"));
  EXPECT_TRUE(IsParamSegment("{}"));
  EXPECT_FALSE(IsParamSegment("{owner"));
  EXPECT_FALSE(IsParamSegment("v{1}.json"));
  EXPECT_FALSE(IsParamSegment(""));
}

TEST(IdTokens, SplitsCamelCaseAndSeparators) {
  EXPECT_EQ(idTokens("repoGetAllCommits"), (V{"repo", "get", "all", "commits"}));
  EXPECT_EQ(idTokens("ListActionTasks"), (V{"list", "action", "tasks"}));
  EXPECT_EQ(idTokens("getLatestPipelines"), (V{"get", "latest", "pipelines"}));
  EXPECT_EQ(idTokens("queryRange"), (V{"query", "range"}));
  EXPECT_EQ(idTokens("get_repo-byID"), (V{"get", "repo", "by", "id"}));
  EXPECT_EQ(idTokens("getHTTPStatus"), (V{"get", "httpstatus"}));
  EXPECT_EQ(idTokens("v2Repos"), (V{"v2", "repos"}));
  EXPECT_EQ(idTokens("  a__b  "), (V{"a", "b"}));
  EXPECT_EQ(idTokens(""), V{});
}

}  // namespace
}  // namespace ostrel::engine
