// Every grant of the two embedded policies resolves to the operation its
// surface is meant to reach, pins included.
#include <gtest/gtest.h>

#include "engine/resolve.h"
#include "openapi/testing.h"

namespace ostrel::engine {
namespace {

using openapi::testing::Forge;
using openapi::testing::Signoz;

struct GrantCase {
  const char* verb;
  const char* resource;
  const char* pin;   // "" when the grant resolves by convention
  const char* want;  // the operationId it must reach
};

void ExpectAll(const openapi::spec& s, std::initializer_list<GrantCase> cases) {
  for (const auto& c : cases) {
    policy::Grant g;
    g.Modal = "can";
    g.Verb = c.verb;
    g.Resource = c.resource;
    g.Op = c.pin;
    auto got = resolveOp(s, g);
    ASSERT_TRUE(got) << c.verb << " " << c.resource << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.verb << " " << c.resource;
    auto found = openapi::findOp(s, *got);
    EXPECT_TRUE(found) << *got;
  }
}

TEST(ForgeSurface, EveryGrantReachesItsOperation) {
  ExpectAll(Forge(), {
                         {"get", "repo", "", "repoGet"},
                         {"search", "repo", "", "repoSearch"},
                         {"create", "repo", "", "createCurrentUserRepo"},
                         {"edit", "repo", "", "repoEdit"},
                         {"get", "org", "", "orgGet"},
                         {"list", "org", "", "orgGetAll"},
                         {"list", "org-repo", "orgListRepos", "orgListRepos"},
                         {"create", "org-repo", "createOrgRepo", "createOrgRepo"},
                         {"list", "user-repo", "userListRepos", "userListRepos"},
                         {"search", "user", "", "userSearch"},
                         {"search", "topic", "", "topicSearch"},
                         {"get", "org-label", "", "orgGetLabel"},
                         {"list", "org-label", "", "orgListLabels"},
                         {"create", "org-label", "", "orgCreateLabel"},
                         {"edit", "org-label", "", "orgEditLabel"},
                         {"list", "org-member", "", "orgListMembers"},
                         {"get", "milestone", "", "issueGetMilestone"},
                         {"list", "milestone", "", "issueGetMilestonesList"},
                         {"create", "milestone", "", "issueCreateMilestone"},
                         {"edit", "milestone", "", "issueEditMilestone"},
                         {"close", "milestone", "", "issueEditMilestone"},
                         {"reopen", "milestone", "", "issueEditMilestone"},
                         {"get", "issue", "", "issueGetIssue"},
                         {"view", "issue", "", "issueGetIssue"},
                         {"list", "issue", "", "issueListIssues"},
                         {"search", "issue", "", "issueSearchIssues"},
                         {"create", "issue", "", "issueCreateIssue"},
                         {"edit", "issue", "", "issueEditIssue"},
                         {"comment", "issue", "", "issueCreateComment"},
                         {"close", "issue", "", "issueEditIssue"},
                         {"reopen", "issue", "", "issueEditIssue"},
                         {"list", "issue-comment", "issueGetComments", "issueGetComments"},
                         {"list", "commit", "repoGetAllCommits", "repoGetAllCommits"},
                         {"list", "branch", "repoListBranches", "repoListBranches"},
                         {"list", "tag", "", "repoListTags"},
                         {"get", "release", "", "repoGetRelease"},
                         {"list", "release", "", "repoListReleases"},
                         {"create", "release", "", "repoCreateRelease"},
                         {"edit", "release", "", "repoEditRelease"},
                         {"upload-asset", "release", "", "repoCreateReleaseAttachment"},
                         {"list", "issue-label", "", "issueGetLabels"},
                         {"add", "issue-label", "", "issueAddLabel"},
                         {"set", "issue-label", "", "issueReplaceLabels"},
                         {"remove", "issue-label", "", "issueRemoveLabel"},
                         {"list", "tasks", "", "ListActionTasks"},
                     });
}

// The pins are not decoration: without them these grants would reach no
// operation, or only by luck of the convention.
TEST(ForgeSurface, PinnedGrantsWithoutTheirPins) {
  policy::Grant g;
  g.Verb = "list";
  g.Resource = "branch";
  EXPECT_FALSE(resolveOp(Forge(), g));
  g.Resource = "org-repo";
  EXPECT_EQ(resolveOp(Forge(), g).value(), "orgListRepos");
  g.Resource = "user-repo";
  EXPECT_EQ(resolveOp(Forge(), g).value(), "userListRepos");
  g.Resource = "commit";
  EXPECT_EQ(resolveOp(Forge(), g).value(), "repoGetAllCommits");
}

TEST(SignozSurface, EveryGrantReachesItsOperation) {
  ExpectAll(Signoz(), {
                          {"get", "pipeline", "getLatestPipelines", "getLatestPipelines"},
                          {"create", "pipeline", "createPipeline", "createPipeline"},
                          {"get", "dashboard", "", "getDashboard"},
                          {"list", "dashboard", "", "listDashboards"},
                          {"create", "dashboard", "", "createDashboard"},
                          {"edit", "dashboard", "", "updateDashboard"},
                          {"get", "rule", "", "getRule"},
                          {"list", "rule", "", "listRules"},
                          {"create", "rule", "", "createRule"},
                          {"edit", "rule", "", "updateRule"},
                          {"create", "query-range", "queryRange", "queryRange"},
                      });
}

}  // namespace
}  // namespace ostrel::engine
