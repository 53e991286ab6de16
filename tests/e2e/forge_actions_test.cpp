// The forge surface against a fake forge: the plain leaves that prove the
// set-up, then the surface's composite actions (list-all, view, comment,
// move-issue): what goes over the wire and in which order, what the forge
// holds afterwards, what the user sees and what the audit log keeps.
#include <gmock/gmock.h>

#include "forge_harness.h"

namespace ostrel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

constexpr const char* kOwner = "ostrel-acme";
const std::string kToken = std::string("token ") + kForgeToken;
const std::string kApi = "/api/v1/repos/ostrel-acme/";
const std::string kURL = "http://forge.test/api/v1/repos/ostrel-acme/";
const std::string kVerb = "ostrel-kdl-write.ops.forgejo.";

std::vector<std::string> Lines(const std::vector<ForgeRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.Line());
  return out;
}

// The numbers of the issues in a printed JSON list, in order.
std::vector<int> Numbers(const json::Value& list) {
  std::vector<int> out;
  if (!list.is_array()) return out;
  for (const auto& item : list.as_array()) {
    const json::Value* n = item.Find("number");
    out.push_back(n && n->is_number() ? static_cast<int>(n->as_number()) : -1);
  }
  return out;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// ---- The set-up, with the plain generated leaves ----

using ForgeSetup = ForgeE2E;

TEST_F(ForgeSetup, LeafReachesTheForgeThroughTheProxyWithTheToken) {
  forge_.AddIssue(kOwner, "tools", "broken build", "steps to reproduce");
  auto r = Run({"ops", "forgejo", "issue", "get", kOwner, "tools", "1", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ParseJson(r.out), ParseJson(R"({"body":"steps to reproduce","comments":0,
      "html_url":"http://forge.test/ostrel-acme/tools/issues/1","number":1,"state":"open","title":"broken build"})"));
  auto reqs = forge_.Requests();
  ASSERT_THAT(reqs, SizeIs(1));
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, kURL + "tools/issues/1");
  EXPECT_EQ(reqs[0].host, "forge.test");
  EXPECT_EQ(reqs[0].route, ForgeRoute::kGetIssue);
  EXPECT_EQ(reqs[0].authorization, kToken);
  EXPECT_THAT(AuditVerbs(), ElementsAre(kVerb + "issue.get"));
}

TEST_F(ForgeSetup, ListingServesThePageAndSizeAskedFor) {
  forge_.AddIssues(kOwner, "tools", 120);
  auto r = Run({"ops", "forgejo", "issue", "list", kOwner, "tools", "--page", "3", "--limit", "50", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Numbers(ParseJson(r.out)), Range(101, 120));
  auto reqs = forge_.Requests();
  ASSERT_THAT(reqs, SizeIs(1));
  EXPECT_EQ(reqs[0].raw_query, "limit=50&page=3");
}

TEST_F(ForgeSetup, WritesChangeTheForge) {
  forge_.AddRepo(kOwner, "archive");
  auto r = Run({"ops", "forgejo", "issue", "create", kOwner, "archive", "--title", "copied", "--body", "a & b"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Run({"ops", "forgejo", "issue", "close", kOwner, "archive", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto issue = forge_.Issue(kOwner, "archive", 1);
  ASSERT_TRUE(issue.has_value());
  EXPECT_EQ(issue->title, "copied");
  EXPECT_EQ(issue->body, "a & b");
  EXPECT_EQ(issue->state, "closed");
  EXPECT_THAT(Lines(forge_.Requests()),
              ElementsAre("POST " + kApi + "archive/issues", "PATCH " + kApi + "archive/issues/1"));
}

TEST_F(ForgeSetup, InjectedFaultAnswersInsteadOfTheForge) {
  forge_.AddIssue(kOwner, "tools", "t");
  forge_.FailNth(ForgeRoute::kGetIssue, 1, 500);
  auto r = Run({"ops", "forgejo", "issue", "get", kOwner, "tools", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: GET " + kURL +
                       "tools/issues/1 -> 500 Internal Server Error: {\"message\":\"injected failure\"}\n");
  r = Run({"ops", "forgejo", "issue", "get", kOwner, "tools", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// ---- issue list-all: every page, joined ----

class ListAll : public ForgeE2E {
 protected:
  test::ProcessResult ListAllRun(std::vector<std::string> flags) {
    std::vector<std::string> args = {"ops", "forgejo", "issue", "list-all", kOwner, "tools"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args);
  }
};

struct PagingCase {
  const char* name;
  std::vector<std::string> flags;
  int limit;
  int pages;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class ListAllPaging : public ListAll, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ListAllPaging, RequestsPagesUntilAShortOneAndPrintsEveryItem) {
  const auto& c = GetParam();
  forge_.AddIssues(kOwner, "tools", 120);
  auto flags = c.flags;
  flags.insert(flags.end(), {"--output", "json"});
  auto r = ListAllRun(flags);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Numbers(ParseJson(r.out)), Range(1, 120));
  std::vector<std::string> queries;
  for (const auto& req : forge_.Requests()) {
    EXPECT_EQ(req.route, ForgeRoute::kListIssues) << req.Line();
    EXPECT_EQ(req.authorization, kToken);
    queries.push_back(req.raw_query);
  }
  std::vector<std::string> want;
  for (int page = 1; page <= c.pages; ++page)
    want.push_back("limit=" + std::to_string(c.limit) + "&page=" + std::to_string(page));
  EXPECT_EQ(queries, want);
  // One line per page request, then the action's own.
  std::vector<std::string> verbs(c.pages, kVerb + "issue.list");
  verbs.push_back(kVerb + "issue.list-all");
  EXPECT_EQ(AuditVerbs(), verbs);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, ListAllPaging,
    ::testing::Values(PagingCase{"DefaultPageSize", {}, 50, 3},           // 50 + 50 + 20
                      PagingCase{"LimitFlag", {"--limit", "7"}, 7, 18},   // 17 x 7 + 1
                      PagingCase{"FullLastPage", {"--limit", "40"}, 40, 4}),  // 3 x 40, then an empty page
    [](const auto& info) { return std::string(info.param.name); });

// The forge serves at most 50 issues a page, and says how many there are: a
// larger --limit pages on at the size the forge used, and every issue is
// printed.
TEST_F(ListAll, LimitAboveTheForgesCapPagesOnAtItsSize) {
  forge_.AddIssues(kOwner, "tools", 120);
  auto r = ListAllRun({"--limit", "100", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Numbers(ParseJson(r.out)), Range(1, 120));
  std::vector<std::string> queries;
  for (const auto& req : forge_.Requests()) queries.push_back(req.raw_query);
  EXPECT_EQ(queries, (std::vector<std::string>{"limit=100&page=1", "limit=50&page=2", "limit=50&page=3"}));
  std::vector<std::string> verbs(3, kVerb + "issue.list");
  verbs.push_back(kVerb + "issue.list-all");
  EXPECT_EQ(AuditVerbs(), verbs);
}

TEST_F(ListAll, EmptyRepositoryPrintsAnEmptyList) {
  forge_.AddRepo(kOwner, "tools");
  auto r = ListAllRun({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_THAT(forge_.Requests(), SizeIs(1));
}

TEST_F(ListAll, ListingThatIgnoresThePageStopsAtTheRepeat) {
  forge_.AddIssues(kOwner, "tools", 120);
  forge_.IgnorePage();
  auto r = ListAllRun({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "ostrel-kdl-write: collect page 2 repeats page 1 exactly (the API seems to ignore \"page\"); "
            "a collection stops at a repeated page or after 10000 pages\n");
  EXPECT_THAT(forge_.Requests(), SizeIs(2));
}

TEST_F(ListAll, FailingPageFailsTheWholeCollection) {
  forge_.AddIssues(kOwner, "tools", 120);
  forge_.FailNth(ForgeRoute::kListIssues, 2, 500);
  auto r = ListAllRun({});
  const std::string message = "collect page 2 (list): GET " + kURL +
                              "tools/issues?limit=50&page=2 -> 500 Internal Server Error: "
                              "{\"message\":\"injected failure\"}";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: " + message + "\n");
  EXPECT_THAT(forge_.Requests(), SizeIs(2));
  auto records = AuditRecords();
  ASSERT_THAT(records, SizeIs(3));
  EXPECT_EQ(Text(records[2], "verb"), kVerb + "issue.list-all");
  EXPECT_EQ(Text(records[2], "error"), message);
}

// ---- issue view: the issue and its thread ----

TEST_F(ForgeE2E, ViewPrintsTheIssueWithItsComments) {
  forge_.AddIssue(kOwner, "tools", "broken build", "steps to reproduce");
  forge_.AddComment(kOwner, "tools", 1, "seen on main");
  forge_.AddComment(kOwner, "tools", 1, "fixed by #2");
  auto r = Run({"ops", "forgejo", "issue", "view", kOwner, "tools", "1", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ParseJson(r.out), ParseJson(R"({
    "comments": [
      {"body": "seen on main", "html_url": "http://forge.test/ostrel-acme/tools/issues/1#issuecomment-1000", "id": 1000},
      {"body": "fixed by #2", "html_url": "http://forge.test/ostrel-acme/tools/issues/1#issuecomment-1001", "id": 1001}],
    "issue": {"body": "steps to reproduce", "comments": 2, "html_url": "http://forge.test/ostrel-acme/tools/issues/1",
              "number": 1, "state": "open", "title": "broken build"}})"));
  EXPECT_THAT(Lines(forge_.Requests()),
              ElementsAre("GET " + kApi + "tools/issues/1", "GET " + kApi + "tools/issues/1/comments"));
  EXPECT_THAT(AuditVerbs(), ElementsAre(kVerb + "issue.view", kVerb + "issue-comment.list", kVerb + "issue.view"));
}

// ---- issue comment: posts, and fails on a closed issue ----

struct CommentCase {
  const char* name;
  const char* state;
  int exit_code;
  const char* err;
};
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class Comment : public ForgeE2E, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(Comment, PostsPrintsAndJudgesTheIssueState) {
  const auto& c = GetParam();
  // The comment text reaches only the body, so the argument gate lets its
  // shell metacharacters through.
  const std::string text = "still failing; see `ci.log` & retry";
  forge_.AddIssue(kOwner, "tools", "broken build", "steps", c.state);
  auto r = Run({"ops", "forgejo", "issue", "comment", kOwner, "tools", "1", "--body", text, "--output", "json"});
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.err, c.err);
  // The output is printed before the state is judged.
  json::Value want = ParseJson(R"({
    "comment": {"body": "", "html_url": "http://forge.test/ostrel-acme/tools/issues/1#issuecomment-1000", "id": 1000},
    "issue": {"body": "steps", "comments": 0, "html_url": "http://forge.test/ostrel-acme/tools/issues/1",
              "number": 1, "state": "", "title": "broken build"}})");
  want.as_object().Find("comment")->as_object().Set("body", text);
  want.as_object().Find("issue")->as_object().Set("state", c.state);
  EXPECT_EQ(ParseJson(r.out), want);
  auto reqs = forge_.Requests();
  EXPECT_THAT(Lines(reqs), ElementsAre("GET " + kApi + "tools/issues/1", "POST " + kApi + "tools/issues/1/comments"));
  if (reqs.size() == 2) {
    EXPECT_EQ(ParseJson(reqs[1].body), ParseJson("{\"body\":\"still failing; see `ci.log` & retry\"}"));
  }
  auto issue = forge_.Issue(kOwner, "tools", 1);
  ASSERT_TRUE(issue.has_value());
  ASSERT_THAT(issue->comments, SizeIs(1));
  EXPECT_EQ(issue->comments[0].body, text);
  EXPECT_THAT(AuditVerbs(), ElementsAre(kVerb + "issue.get", kVerb + "issue.comment", kVerb + "issue.comment"));
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Comment,
    ::testing::Values(CommentCase{"OpenIssue", "open", 0, ""},
                      CommentCase{"ClosedIssue", "closed", 1,
                                  "ostrel-kdl-write: action \"comment-issue\": fail-when predicate matched\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- action move-issue: copy, link, close ----

class MoveIssue : public ForgeE2E {
 protected:
  void SetUp() override {
    forge_.AddIssues(kOwner, "tools", 4);
    forge_.AddIssue(kOwner, "tools", "flaky test", "fails one run in ten");
    forge_.AddIssues(kOwner, "archive", 2);
  }
  test::ProcessResult Move(std::vector<std::string> flags) {
    std::vector<std::string> args = {"ops", "forgejo", "action", "move-issue", "ostrel-acme/tools", "5",
                                     "ostrel-acme/archive"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args);
  }
};

TEST_F(MoveIssue, CopiesLinksAndClosesInOrder) {
  auto r = Move({"--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A named action prints its last call's response: the closed source.
  EXPECT_EQ(ParseJson(r.out), ParseJson(R"({"body":"fails one run in ten","comments":1,
      "html_url":"http://forge.test/ostrel-acme/tools/issues/5","number":5,"state":"closed","title":"flaky test"})"));

  auto reqs = forge_.Requests();
  EXPECT_THAT(Lines(reqs), ElementsAre("GET " + kApi + "tools/issues/5", "POST " + kApi + "archive/issues",
                                       "POST " + kApi + "tools/issues/5/comments", "PATCH " + kApi + "tools/issues/5"));
  ASSERT_THAT(reqs, SizeIs(4));
  EXPECT_EQ(ParseJson(reqs[1].body), ParseJson(R"({"body":"fails one run in ten","title":"flaky test"})"));
  EXPECT_EQ(ParseJson(reqs[2].body), ParseJson(R"({"body":"http://forge.test/ostrel-acme/archive/issues/3"})"));
  EXPECT_EQ(ParseJson(reqs[3].body), ParseJson(R"({"state":"closed"})"));
  for (const auto& req : reqs) EXPECT_EQ(req.authorization, kToken) << req.Line();

  auto source = forge_.Issue(kOwner, "tools", 5);
  auto copy = forge_.Issue(kOwner, "archive", 3);
  ASSERT_TRUE(source.has_value() && copy.has_value());
  EXPECT_EQ(source->state, "closed");
  ASSERT_THAT(source->comments, SizeIs(1));
  EXPECT_EQ(source->comments[0].body, copy->html_url);
  EXPECT_EQ(copy->title, "flaky test");
  EXPECT_EQ(copy->body, "fails one run in ten");
  EXPECT_EQ(copy->state, "open");

  auto records = AuditRecords();
  std::vector<std::string> verbs;
  for (const auto& record : records) verbs.push_back(Text(record, "verb"));
  EXPECT_THAT(verbs, ElementsAre(kVerb + "issue.view", kVerb + "issue.create", kVerb + "issue.comment",
                                 kVerb + "issue.close", kVerb + "action.move-issue"));
  for (const auto& record : records) {
    const json::Value* code = record.Find("exit_code");
    EXPECT_TRUE(code && code->is_number() && code->as_number() == 0) << Text(record, "verb");
  }
}

TEST_F(MoveIssue, FailedCallStopsTheSequence) {
  forge_.FailNth(ForgeRoute::kCreateComment, 1, 500);
  auto r = Move({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: call 3 (comment): POST " + kURL +
                       "tools/issues/5/comments -> 500 Internal Server Error: {\"message\":\"injected failure\"}\n");
  // Nothing after the failed call: the source stays open; the copy stays.
  EXPECT_THAT(forge_.Requests(), SizeIs(3));
  EXPECT_EQ(forge_.Issue(kOwner, "tools", 5)->state, "open");
  EXPECT_TRUE(forge_.Issue(kOwner, "archive", 3).has_value());
}

TEST_F(MoveIssue, DryRunPrintsThePlanAndSendsNothing) {
  auto r = Move({"--dry-run", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ParseJson(r.out), ParseJson(R"({"action": "move-issue", "calls": [
    {"as": "src", "leaf": "view", "method": "GET",
     "url": "http://forge.test/api/v1/repos/ostrel-acme/tools/issues/5",
     "headers": {"Authorization": "token <redacted>"}},
    {"as": "dst", "leaf": "create", "method": "POST",
     "url": "http://forge.test/api/v1/repos/ostrel-acme/archive/issues",
     "headers": {"Authorization": "token <redacted>", "Content-Type": "application/json"},
     "body": {"body": "${src.body}", "title": "${src.title}"}},
    {"leaf": "comment", "method": "POST",
     "url": "http://forge.test/api/v1/repos/ostrel-acme/tools/issues/5/comments",
     "headers": {"Authorization": "token <redacted>", "Content-Type": "application/json"},
     "body": {"body": "${dst.html_url}"}},
    {"leaf": "close", "method": "PATCH",
     "url": "http://forge.test/api/v1/repos/ostrel-acme/tools/issues/5",
     "headers": {"Authorization": "token <redacted>", "Content-Type": "application/json"},
     "body": {"state": "closed"}}]})"));
  EXPECT_THAT(forge_.Requests(), SizeIs(0));
  EXPECT_THAT(AuditVerbs(), ElementsAre(kVerb + "action.move-issue"));
}

}  // namespace
}  // namespace ostrel::e2e
