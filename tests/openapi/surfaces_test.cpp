// The two API descriptions the program embeds, as the index reads them.
#include <gtest/gtest.h>

#include <map>

#include "json/parse.h"
#include "openapi/params.h"
#include "openapi/testing.h"

namespace ostrel::openapi {
namespace {

using testing::Forge;
using testing::Signoz;

// Totals for one description. byMethod is keyed by the upper-case name in op.method ("GET"),
// whereas the index itself uses lower-case keys ("get").
struct Counts {
  size_t paths = 0;
  size_t operations = 0;
  std::map<std::string, int> byMethod;
};

// Walks the index once. A path with several methods adds one to paths and one per method to
// operations. An operation without an id is reported as a non-fatal failure and is still counted,
// so the totals stay meaningful.
Counts Count(const spec& s) {
  Counts c;
  c.paths = s.ops.size();
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      ++c.operations;
      ++c.byMethod[std::string(op.method)];
      EXPECT_FALSE(op.operationID.empty()) << method << " " << path;
    }
  }
  return c;
}

// Keeps the order of params and any duplicates, so a comparison with the result checks order as
// well as content.
std::vector<std::string> Names(const std::vector<param>& params) {
  std::vector<std::string> out;
  for (const auto& p : params) out.push_back(p.Name);
  return out;
}

// The result of findOp is not tested here, so id must name an operation of the description. The
// ids passed to it in these tests are among those looked up in HoldsTheFortyOperations.
const operation& ForgeOp(const char* id) { return *findOp(Forge(), id).value().operation; }

TEST(ForgeDescription, HoldsTheFortyOperations) {
  Counts c = Count(Forge());
  EXPECT_EQ(c.paths, 27u);
  EXPECT_EQ(c.operations, 40u);
  // The method counts add up to the operation total: 24 + 9 + 5 + 1 + 1 = 40. The list below holds
  // forty distinct ids, so the totals also catch an added operation, which the lookups alone would
  // miss.
  EXPECT_EQ(c.byMethod, (std::map<std::string, int>{{"GET", 24}, {"POST", 9}, {"PATCH", 5}, {"PUT", 1}, {"DELETE", 1}}));
  for (const char* id :
       {"orgGetAll", "orgGet", "orgListLabels", "orgCreateLabel", "orgGetLabel", "orgEditLabel", "orgListMembers",
        "orgListRepos", "createOrgRepo", "issueSearchIssues", "repoSearch", "topicSearch", "userSearch", "repoGet",
        "repoEdit", "ListActionTasks", "repoListBranches", "repoGetAllCommits", "repoListTags",
        "createCurrentUserRepo", "userListRepos", "issueListIssues", "issueCreateIssue", "issueGetIssue",
        "issueEditIssue", "issueGetComments", "issueCreateComment", "issueGetLabels", "issueAddLabel",
        "issueReplaceLabels", "issueRemoveLabel", "issueGetMilestonesList", "issueCreateMilestone",
        "issueGetMilestone", "issueEditMilestone", "repoListReleases", "repoCreateRelease", "repoGetRelease",
        "repoEditRelease", "repoCreateReleaseAttachment"}) {
    EXPECT_TRUE(findOp(Forge(), id)) << id;
  }
}

TEST(ForgeDescription, DocumentHeader) {
  // Parses the raw bytes because the index holds the document after its upgrade to 3.x, where the
  // Swagger 2.0 header fields can no longer be read in their original form.
  auto raw = json::Parse(testing::ForgeBytes());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->Find("swagger")->as_string(), "2.0");
  EXPECT_EQ(raw->Find("basePath")->as_string(), "/api/v1");
  EXPECT_EQ(raw->Find("info")->Find("version")->as_string(), "15.0.2+gitea-1.22.0");
  EXPECT_EQ(*raw->Find("schemes"), json::Value(json::Array{"https", "http"}));
  std::vector<std::string> security;
  // Names are collected in the order the object yields them, so the comparison pins that order
  // too.
  for (const auto& [name, def] : raw->Find("securityDefinitions")->as_object()) security.push_back(name);
  EXPECT_EQ(security, (std::vector<std::string>{"AuthorizationHeaderToken", "BasicAuth", "SudoHeader", "SudoParam",
                                                "TOTPHeader"}));
  EXPECT_EQ(raw->Find("definitions")->as_object().size(), 55u);
}

TEST(ForgeDescription, IssueListingTakesItsFilters) {
  const operation& op = ForgeOp("issueListIssues");
  EXPECT_EQ(op.path, "/repos/{owner}/{repo}/issues");
  EXPECT_EQ(Names(queryParamsOf(op)),
            (std::vector<std::string>{"state", "labels", "q", "type", "milestones", "since", "before", "created_by",
                                      "assigned_by", "mentioned_by", "page", "limit", "sort"}));
  for (const auto& p : queryParamsOf(op)) {
    // The || binds tighter than the conditional, so page and limit are expected to be integers and
    // the other names strings. That includes labels, which is a string in this query but an array
    // of integers in the body of issueCreateIssue.
    EXPECT_EQ(p.Type, p.Name == "page" || p.Name == "limit" ? "integer" : "string") << p.Name;
  }
  EXPECT_EQ(pathParamsInOrder(op.path), (std::vector<std::string>{"owner", "repo"}));
}

TEST(ForgeDescription, CreateIssueBody) {
  const Schema* body = bodySchema(Forge(), ForgeOp("issueCreateIssue"));
  // Fatal on purpose: the lines below dereference body.
  ASSERT_NE(body, nullptr);
  std::vector<std::string> names;
  // The property names are compared in the order the schema stores them, not sorted first.
  for (const auto& [name, prop] : body->properties) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"assignee", "assignees", "body", "closed", "due_date", "labels",
                                             "milestone", "ref", "title"}));
  EXPECT_EQ(body->required, std::vector<std::string>{"title"});
  const Schema& labels = *body->Property("labels")->value;
  EXPECT_EQ(SchemaType(labels), "array");
  EXPECT_EQ(labels.description, "list of label ids");
  EXPECT_EQ(SchemaType(*labels.items->value), "integer");
  EXPECT_EQ(SchemaType(*body->Property("milestone")->value), "integer");
  EXPECT_EQ(body->Property("due_date")->value->format, "date-time");
}

TEST(ForgeDescription, EditBodiesAreJsonObjects) {
  for (const char* id : {"repoEdit", "issueEditIssue", "issueEditMilestone", "repoEditRelease", "orgEditLabel",
                         "orgCreateLabel", "createOrgRepo", "createCurrentUserRepo", "issueCreateComment",
                         "issueAddLabel", "issueReplaceLabels", "issueCreateMilestone", "repoCreateRelease"}) {
    // Each id must give a JSON body schema with at least one property. A null body ends the whole
    // test at that id, while an empty property list is only recorded and the loop goes on.
    const Schema* body = bodySchema(Forge(), ForgeOp(id));
    ASSERT_NE(body, nullptr) << id;
    EXPECT_FALSE(body->properties.empty()) << id;
  }
  // Needs no null check of its own: issueEditIssue is among the ids above, and the loop would
  // already have left the test if its body were null.
  const Schema* edit = bodySchema(Forge(), ForgeOp("issueEditIssue"));
  EXPECT_EQ(SchemaType(*edit->Property("state")->value), "string");
}

TEST(ForgeDescription, ReleaseUploadIsAMultipartForm) {
  const operation& op = ForgeOp("repoCreateReleaseAttachment");
  EXPECT_EQ(op.path, "/repos/{owner}/{repo}/releases/{id}/assets");
  const auto& content = op.op->RequestBody()->value->content;
  EXPECT_NE(FindMediaType(content, "multipart/form-data"), nullptr);
  EXPECT_NE(FindMediaType(content, "application/octet-stream"), nullptr);
  // The operation does have a request body, but neither media type found above is one that
  // bodySchema reads as JSON. Its fields are reached through formParamsOf instead.
  EXPECT_EQ(bodySchema(Forge(), op), nullptr);
  auto form = formParamsOf(op);
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(form[0].Name, "attachment");
  // formParamsOf reports the type as "file", the Swagger 2.0 word, although the upgraded schema
  // marks such a field with the format "binary".
  EXPECT_EQ(form[0].Type, "file");
  EXPECT_EQ(Names(queryParamsOf(op)), std::vector<std::string>{"name"});
}

TEST(SignozDescription, HoldsTheElevenOperations) {
  Counts c = Count(Signoz());
  EXPECT_EQ(c.paths, 7u);
  EXPECT_EQ(c.operations, 11u);
  // The method counts again add up to the total: 5 + 4 + 2 = 11, the same as the number of ids
  // looked up below.
  EXPECT_EQ(c.byMethod, (std::map<std::string, int>{{"GET", 5}, {"POST", 4}, {"PUT", 2}}));
  EXPECT_EQ(Signoz().doc->openapi, "3.0.3");
  EXPECT_EQ(Signoz().doc->info.version, "0.128.0");
  for (const char* id : {"listDashboards", "createDashboard", "getDashboard", "updateDashboard", "createPipeline",
                         "getLatestPipelines", "listRules", "createRule", "getRule", "updateRule", "queryRange"}) {
    EXPECT_TRUE(findOp(Signoz(), id)) << id;
  }
}

TEST(SignozDescription, DocumentShape) {
  auto raw = json::Parse(testing::SignozBytes());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->Find("servers")->as_array().size(), 1u);
  // There are no shared components in this description, unlike the 55 definitions of the other
  // one, so its body schemas cannot depend on references into that section.
  EXPECT_TRUE(raw->Find("components")->as_object().empty());
  std::vector<std::string> tags;
  for (const auto& t : raw->Find("tags")->as_array()) tags.push_back(t.Find("name")->as_string());
  EXPECT_EQ(tags, (std::vector<std::string>{"Query", "Pipelines", "Dashboards", "Rules"}));
  for (const auto& [path, byMethod] : Signoz().ops) {
    EXPECT_TRUE(path.starts_with("/api/")) << path;
    for (const auto& [method, op] : byMethod) {
      // The index key is lower case, so the test compares with "get" and not "GET". What remains
      // is the 4 POST and 2 PUT operations, and each must have a JSON body of type object.
      if (method == "get") continue;
      const Schema* body = bodySchema(Signoz(), op);
      ASSERT_NE(body, nullptr) << op.operationID;
      EXPECT_EQ(SchemaType(*body), "object");
    }
  }
  const Schema* rule = bodySchema(Signoz(), *findOp(Signoz(), "createRule").value().operation);
  EXPECT_EQ(SchemaType(*rule->Property("ruleType")->value), "string");
  const Schema* query = bodySchema(Signoz(), *findOp(Signoz(), "queryRange").value().operation);
  EXPECT_EQ(SchemaType(*query->Property("start")->value), "integer");
}

}  // namespace
}  // namespace ostrel::openapi
