// Resolution by convention: the worked examples against the embedded forge
// and observability descriptions, then the rules on small documents.
#include <gtest/gtest.h>

#include "engine/resolve.h"
#include "openapi/testing.h"

namespace ostrel::engine {
namespace {

using openapi::testing::Forge;
using openapi::testing::Signoz;
using openapi::testing::SpecWithOps;

policy::Grant G(std::string verb, std::string resource, std::string op = "") {
  policy::Grant g;
  g.Modal = "can";
  g.Verb = std::move(verb);
  g.Resource = std::move(resource);
  g.Op = std::move(op);
  return g;
}

std::string Resolve(const openapi::spec& s, const policy::Grant& g) {
  auto got = resolveOp(s, g);
  return got ? *got : got.error().Text();
}

struct Example {
  const char* verb;
  const char* resource;
  const char* want;  // an operationId or the whole error text
};

TEST(ForgeWorkedExamples, ResolveAsDocumented) {
  const Example examples[] = {
      {"get", "repo", "repoGet"},
      {"list", "issue-label", "issueGetLabels"},
      {"list-labels", "issue", "issueGetLabels"},
      {"create", "repo", "createCurrentUserRepo"},
      {"create", "org-repo", "createOrgRepo"},
      {"create-on-org", "repo", "createOrgRepo"},
      {"list", "repo",
       "specverb: cannot resolve \"list\" \"repo\": 2 operations match (orgListRepos, userListRepos); "
       "add `op \"<operationId>\"` to pin one"},
      {"close", "issue", "issueEditIssue"},
      {"comment", "issue", "issueCreateComment"},
      {"upload-asset", "release", "repoCreateReleaseAttachment"},
      {"search", "issue", "issueSearchIssues"},
      {"search", "repo", "repoSearch"},
      {"list", "branch",
       "specverb: cannot resolve \"list\" \"branch\": no operation matches by convention; "
       "add `op \"<operationId>\"`"},
      {"list", "commit", "repoGetAllCommits"},
      {"create", "org",
       "specverb: cannot resolve \"create\" \"org\": 2 operations match (createOrgRepo, orgCreateLabel); "
       "add `op \"<operationId>\"` to pin one"},
  };
  for (const auto& e : examples) EXPECT_EQ(Resolve(Forge(), G(e.verb, e.resource)), e.want) << e.verb << " " << e.resource;
}

TEST(ForgeWorkedExamples, CandidatesBehindTheOutcomes) {
  auto repos = gather(Forge(), "POST", classify("create", "repo"));
  ASSERT_EQ(repos.size(), 2u);
  for (const auto& c : repos) {
    EXPECT_TRUE(c.plural);
    EXPECT_EQ(c.depth, c.op == "createCurrentUserRepo" ? 2 : 3) << c.op;
  }
  EXPECT_TRUE(gather(Forge(), "PUT", classify("close", "issue")).empty());
  auto byId = operationIDCandidates(Forge(), "list", "branch");
  EXPECT_TRUE(byId.empty());
  auto orgIds = operationIDCandidates(Forge(), "create", "org");
  ASSERT_EQ(orgIds.size(), 2u);
  EXPECT_EQ(orgIds[0].depth, 3);
  EXPECT_EQ(orgIds[1].depth, 3);
}

TEST(SignozWorkedExamples, ResolveAsDocumented) {
  EXPECT_EQ(Resolve(Signoz(), G("get", "pipeline")), "getLatestPipelines");
  EXPECT_EQ(Resolve(Signoz(), G("create", "query-range")),
            "specverb: cannot resolve \"create\" \"query-range\": no operation matches by convention; "
            "add `op \"<operationId>\"`");
  EXPECT_EQ(Resolve(Signoz(), G("create", "query-range", "queryRange")), "queryRange");
}

TEST(Pinned, ReturnedUnchangedWithoutLookup) {
  EXPECT_EQ(Resolve(Forge(), G("list", "repo", "orgListRepos")), "orgListRepos");
  EXPECT_EQ(Resolve(Forge(), G("anything", "nowhere", "noSuchOperation")), "noSuchOperation");
}

TEST(Convention, PatchBeforePut) {
  auto both = SpecWithOps({{"/things/{id}", "patch", "patchThing"}, {"/things/{id}", "put", "putThing"}});
  EXPECT_EQ(Resolve(both, G("edit", "thing")), "patchThing");
  auto putOnly = SpecWithOps({{"/things/{id}", "put", "putThing"}});
  EXPECT_EQ(Resolve(putOnly, G("edit", "thing")), "putThing");
  // A PATCH anywhere decides, even a deeper and singular one.
  auto split = SpecWithOps({{"/a/{x}/thing/{id}", "patch", "patchDeep"}, {"/things/{id}", "put", "putThing"}});
  EXPECT_EQ(Resolve(split, G("edit", "thing")), "patchDeep");
}

TEST(Convention, OperationsWithoutIdsAreNeverCandidates) {
  auto s = SpecWithOps({{"/things/{id}", "get", ""}, {"/things/{id}", "patch", "getThing"}});
  // The GET has no id; the fallback finds getThing by its tokens.
  EXPECT_EQ(Resolve(s, G("get", "thing")), "getThing");
  auto none = SpecWithOps({{"/things/{id}", "get", ""}});
  EXPECT_EQ(Resolve(none, G("get", "thing")),
            "specverb: cannot resolve \"get\" \"thing\": no operation matches by convention; add `op \"<operationId>\"`");
  EXPECT_TRUE(operationIDCandidates(none, "get", "thing").empty());
}

TEST(Convention, LetterCaseOfResourceAndSegmentsIsIgnored) {
  auto s = SpecWithOps({{"/REPOS/{id}", "get", "shout"}});
  EXPECT_EQ(Resolve(s, G("get", "Repo")), "shout");
  // ... but the verb and the final search segment must match exactly.
  EXPECT_EQ(Resolve(s, G("GET", "repo")).substr(0, 24), "specverb: cannot resolve");
  auto search = SpecWithOps({{"/repos/Search", "get", "findRepos"}});
  EXPECT_EQ(Resolve(search, G("search", "repo")),
            "specverb: cannot resolve \"search\" \"repo\": no operation matches by convention; add `op \"<operationId>\"`");
}

TEST(Convention, PluralBeatsSingularRegardlessOfDepth) {
  auto s = SpecWithOps({{"/a/repo/{id}", "get", "singular"}, {"/a/b/repos/{id}", "get", "plural"}});
  EXPECT_EQ(Resolve(s, G("get", "repo")), "plural");
  auto singulars = SpecWithOps({{"/a/repo/{id}", "get", "shallow"}, {"/a/b/repo/{id}", "get", "deep"}});
  EXPECT_EQ(Resolve(singulars, G("get", "repo")), "shallow");
}

TEST(Convention, SearchNeedsALiteralOwnerSegment) {
  auto s = SpecWithOps({{"/{x}/search", "get", "paramSearch"}, {"/search", "get", "bare"}});
  EXPECT_TRUE(searchCandidates(s, classify("search", "x")).empty());
  auto nested = SpecWithOps({{"/orgs/{org}/repos/search", "get", "orgRepoSearch"}, {"/repos/search", "get", "repoSearch"}});
  EXPECT_EQ(Resolve(nested, G("search", "repo")), "repoSearch");
  EXPECT_EQ(Resolve(nested, G("search", "org-repo")), "orgRepoSearch");
}

TEST(Pick, PluralThenShallowestThenAmbiguity) {
  EXPECT_FALSE(pick({}).ok);
  EXPECT_TRUE(pick({}).ambiguous.empty());
  auto one = pick({{"deepPlural", 5, true}, {"shallowSingular", 1, false}});
  EXPECT_TRUE(one.ok);
  EXPECT_EQ(one.op, "deepPlural");
  auto tie = pick({{"userListRepos", 3, true}, {"orgListRepos", 3, true}, {"deeper", 4, true}});
  EXPECT_FALSE(tie.ok);
  EXPECT_EQ(tie.ambiguous.size(), 2u);
}

TEST(ResolveResult, MessagesQuoteAndSort) {
  PickResult tie;
  tie.ambiguous = {"userListRepos", "orgListRepos"};
  auto err = resolveResult(tie, G("list", "re\"po"));
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Text(),
            "specverb: cannot resolve \"list\" \"re\\\"po\": 2 operations match (orgListRepos, userListRepos); "
            "add `op \"<operationId>\"` to pin one");
  auto none = resolveResult(PickResult{}, G("get", "x"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "specverb: cannot resolve \"get\" \"x\": no operation matches by convention; add `op \"<operationId>\"`");
  PickResult chosen{"opId", true, {}};
  EXPECT_EQ(resolveResult(chosen, G("get", "x")).value(), "opId");
}

TEST(ErrResolve, Prefixes) { EXPECT_EQ(errResolve("x").Text(), "specverb: x"); }

}  // namespace
}  // namespace ostrel::engine
