// Composite actions run by the program against a local server: call sequences
// that roll back and watch a canary, polls with pre-flight defaults,
// collections served from their cache, and the plans of each kind.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "flow_harness.h"
#include "json/encode.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kAwaitJob = {"ops", "flow", "action", "await-job", "--output", "json"};

void ExpectSameJson(const std::string& got, const std::string& want) {
  json::Value g = MustParse(got);
  json::Value w = MustParse(want);
  auto pretty = json::EncodeIndent(w, "  ");
  EXPECT_TRUE(g == w) << "got:\n" << got << "\nwant:\n" << (pretty ? *pretty : want);
}

const std::vector<std::string> kThreeCalls = {"POST /deployments", "POST /routes", "PATCH /deployments/d1"};

// ---- Call sequences: a failing call and the rollback it causes ----

struct FailingReply {
  const char* method;
  const char* path;
  const char* body;  // answered with status 500
};

struct SequenceCase {
  const char* name;
  std::vector<FailingReply> failing;
  std::vector<std::string> sent;  // every request, in order
  const char* error;              // "{U}" stands for the server's URL
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class Sequence : public Flow, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, FailsWithItsRollback) {
  const auto& c = GetParam();
  ServeRollout();
  for (const auto& f : c.failing) server_.Handle(f.method, f.path, Json(f.body, 500));
  auto r = Run(kRollout);
  EXPECT_EQ(r.exit_code, 1);
  ExpectRolloutFailed(r, c.sent, WithUrl(c.error, server_.url()));
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Sequence,
    ::testing::Values(
        SequenceCase{"FirstCallFailsWithNothingToUndo",
                     {{"POST", "/deployments", "quota exceeded"}},
                     {"POST /deployments"},
                     "call 1 (create): POST {U}/deployments -> 500 Internal Server Error: quota exceeded"},
        SequenceCase{"FailedCallIsNotItselfCompensated",
                     {{"POST", "/routes", "no route"}},
                     {"POST /deployments", "POST /routes", "DELETE /deployments/d1"},
                     "call 2 (create): POST {U}/routes -> 500 Internal Server Error: no route; rolled back 1 "
                     "completed step(s)"},
        SequenceCase{"ThirdCallFailsNewestUndoneFirst",
                     {{"PATCH", "/deployments/d1", "bad state"}},
                     {"POST /deployments", "POST /routes", "PATCH /deployments/d1", "DELETE /routes/r1",
                      "DELETE /deployments/d1"},
                     "call 3 (edit): PATCH {U}/deployments/d1 -> 500 Internal Server Error: bad state; rolled back 2 "
                     "completed step(s)"},
        SequenceCase{"FailedCompensationDoesNotStopTheOlderOnes",
                     {{"PATCH", "/deployments/d1", "bad state"}, {"DELETE", "/routes/r1", "route stuck"}},
                     {"POST /deployments", "POST /routes", "PATCH /deployments/d1", "DELETE /routes/r1",
                      "DELETE /deployments/d1"},
                     "call 3 (edit): PATCH {U}/deployments/d1 -> 500 Internal Server Error: bad state; rolled back 1 "
                     "step(s), but a compensation failed: compensate delete: DELETE {U}/routes/r1 -> 500 Internal "
                     "Server Error: route stuck"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Canary ----

using Canary = Flow;

TEST_F(Canary, HealthyFirstSampleEndsTheWatchAtOnce) {
  ServeRollout();
  server_.Handle("GET", "/health", Json(R"({"status":"ok"})"));
  auto r = Run(kRollout);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The last call's response is the result.
  EXPECT_EQ(r.out, "{\n  \"id\": \"d1\",\n  \"state\": \"live\"\n}\n");
  EXPECT_EQ(Sent(), Concat(kThreeCalls, {"GET /health"}));
  // Responses thread into later calls; every request carries the credential.
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].body, R"({"name":"web"})");
  EXPECT_EQ(reqs[1].body, R"({"deployment":"d1"})");
  EXPECT_EQ(reqs[2].body, R"({"state":"live"})");
  for (const auto& req : reqs) EXPECT_EQ(req.Header("X-Flow-Key"), kFlowKey) << req.path;
  EXPECT_EQ(AuditVerbs(), (std::vector<std::string>{"deployment.create", "route.create", "deployment.edit",
                                                    "health.get", "action.rollout"}));
  auto record = LastAudit();
  EXPECT_EQ(Num(record, "exit_code"), 0);
  for (const auto& line : AuditLines()) EXPECT_THAT(line, Not(HasSubstr(kFlowKey)));
}

struct TripCase {
  const char* name;
  Reply second_sample;
  const char* error;  // "{U}" stands for the server's URL
};
void PrintTo(const TripCase& c, std::ostream* os) { *os << c.name; }

class CanaryTrip : public Flow, public ::testing::WithParamInterface<TripCase> {};

TEST_P(CanaryTrip, RollsEveryCompletedCallBack) {
  const auto& c = GetParam();
  ServeRollout();
  Script("GET", "/health", {Json(R"({"status":"warming"})"), c.second_sample});
  auto r = Run(kRollout);
  std::string error = WithUrl(c.error, server_.url());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: " + error + "\n");
  EXPECT_EQ(Sent(), Concat(kThreeCalls, {"GET /health", "GET /health", "DELETE /routes/r1", "DELETE /deployments/d1"}));
  EXPECT_EQ(AuditVerbs(), (std::vector<std::string>{"deployment.create", "route.create", "deployment.edit",
                                                    "health.get", "health.get", "route.delete", "deployment.delete",
                                                    "action.rollout"}));
  // The audit line records a failed verb as 1, whatever its coded kind.
  auto record = LastAudit();
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Str(record, "error"), error);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, CanaryTrip,
    ::testing::Values(
        TripCase{"Degraded", Json(R"({"status":"degraded"})"),
                 "action \"rollout\": canary degraded (status == 'degraded'); rolled back 2 completed step(s)"},
        TripCase{"BlindWhenASampleFails", Json("probe down", 500),
                 "action \"rollout\": canary sample failed (GET {U}/health -> 500 Internal Server Error: probe "
                 "down); rolled back 2 completed step(s)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Start and end of every health sample, as the server saw them.
struct Probe {
  std::mutex mu;
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> ends;

  size_t Finished() {
    std::lock_guard lock(mu);
    return ends.size();
  }
};

// Answers the health probe after `delay`, never with a verdict.
std::shared_ptr<Probe> ServeUndecidedProbe(test::TestServer& server, std::chrono::milliseconds delay) {
  auto probe = std::make_shared<Probe>();
  server.Handle("GET", "/health", [probe, delay](const test::RecordedRequest&) {
    {
      std::lock_guard lock(probe->mu);
      probe->starts.push_back(Clock::now());
    }
    std::this_thread::sleep_for(delay);
    {
      std::lock_guard lock(probe->mu);
      probe->ends.push_back(Clock::now());
    }
    return Json(R"({"status":"warming"})");
  });
  return probe;
}

TEST_F(Canary, WithoutVerdictWatchesTheWholeWindow) {
  ServeRollout();
  auto probe = ServeUndecidedProbe(server_, std::chrono::milliseconds(0));
  auto r = Run(kRollout);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"id\": \"d1\",\n  \"state\": \"live\"\n}\n");
  std::lock_guard lock(probe->mu);
  // A sample every 50ms through a 400ms window: several, never more than
  // the ticks the window holds.
  ASSERT_GE(probe->starts.size(), 3u);
  EXPECT_LE(probe->starts.size(), 9u);
  EXPECT_GE(probe->starts.back() - probe->starts.front(), std::chrono::milliseconds(200));
  EXPECT_EQ(Sent(), Concat(kThreeCalls, std::vector<std::string>(probe->starts.size(), "GET /health")));
}

TEST_F(Canary, SlowSamplesNeverOverlap) {
  ServeRollout();
  auto probe = ServeUndecidedProbe(server_, std::chrono::milliseconds(120));
  auto r = Run(kRollout);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The sample cut off by the end of the window still finishes on the server.
  for (int i = 0; i < 100 && probe->Finished() < server_.requests().size() - kThreeCalls.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::lock_guard lock(probe->mu);
  ASSERT_GE(probe->starts.size(), 2u);
  ASSERT_EQ(probe->ends.size(), probe->starts.size());
  for (size_t i = 1; i < probe->starts.size(); ++i)
    EXPECT_GE(probe->starts[i], probe->ends[i - 1]) << "sample " << i + 1 << " began before sample " << i << " ended";
}

// ---- Polls ----

struct PollCase {
  const char* name;
  std::vector<std::string> flags;
  std::vector<const char*> listings;  // answers to GET /jobs in turn, the last one repeated
  size_t min_requests;
  size_t max_requests;
  int exit_code;
  const char* out;
  const char* error;  // empty: none
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class Poll : public Flow, public ::testing::WithParamInterface<PollCase> {};

TEST_P(Poll, Case) {
  const auto& c = GetParam();
  std::vector<Reply> answers;
  for (const char* l : c.listings) answers.push_back(Json(l));
  Script("GET", "/jobs", answers);
  auto r = Run(Concat(kAwaitJob, c.flags));
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, *c.error ? std::string("ostrel-kdl-write: ") + c.error + "\n" : "");
  auto reqs = server_.requests();
  EXPECT_GE(reqs.size(), c.min_requests);
  EXPECT_LE(reqs.size(), c.max_requests);
  for (const auto& req : reqs) {
    EXPECT_EQ(req.method + " " + req.path, "GET /jobs");
    EXPECT_EQ(req.raw_query, "limit=20");
    EXPECT_EQ(req.Header("X-Flow-Key"), kFlowKey);
  }
  std::vector<std::string> verbs(reqs.size(), "job.list");
  verbs.push_back("action.await-job");
  EXPECT_EQ(AuditVerbs(), verbs);
  auto record = LastAudit();
  EXPECT_EQ(Num(record, "exit_code"), c.exit_code);
  if (*c.error) {
    EXPECT_EQ(Str(record, "error"), c.error);
  }
}

const char* kDone7 = R"([{"id":7,"status":"done"}])";

INSTANTIATE_TEST_SUITE_P(
    E2E, Poll,
    ::testing::Values(
        PollCase{"SettlesOnTheFirstResponse", {"--job", "7"}, {kDone7}, 1, 1, 0,
                 "[\n  {\n    \"id\": 7,\n    \"status\": \"done\"\n  }\n]\n", ""},
        // The pre-flight picks job 9, still running; the loop's first
        // response has it done.
        PollCase{"DefaultFromThePreflight", {},
                 {R"([{"id":9,"status":"running"},{"id":7,"status":"done"}])", R"([{"id":9,"status":"done"}])"}, 2, 2,
                 0, "[\n  {\n    \"id\": 9,\n    \"status\": \"done\"\n  }\n]\n", ""},
        PollCase{"DefaultSelectingNull", {}, {"[]"}, 1, 1, 1, "",
                 "action \"await-job\": input \"job\" default \"[0].id\" resolved to null (empty listing?)"},
        PollCase{"DefaultSelectingAnObject", {}, {R"([{"id":{"n":1},"status":"done"}])"}, 1, 1, 1, "",
                 "action \"await-job\": input \"job\" default \"[0].id\" resolved to a non-scalar value"},
        PollCase{"FailWhenPrintsThenFails", {"--job", "7"}, {R"([{"id":7,"status":"failed"}])"}, 1, 1, 1,
                 "[\n  {\n    \"id\": 7,\n    \"status\": \"failed\"\n  }\n]\n",
                 "action \"await-job\": fail-when predicate matched"},
        // Every 50ms within 300ms: at most the first request and six ticks.
        PollCase{"TimesOut", {"--job", "7"}, {R"([{"id":7,"status":"running"}])"}, 2, 7, 1, "",
                 "action \"await-job\": `until` did not settle within 300ms"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Collections and their cache ----

struct CacheStep {
  std::vector<std::string> flags;
  std::string serving;  // the generation the server lists; empty: no items
  size_t requests;      // pages fetched by this run
  bool hit;
  std::string printed;  // the generation printed; empty: the empty list
};

struct CacheCase {
  const char* name;
  std::vector<CacheStep> steps;
};
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

// Generation g lists g1 and g2 on page 1 (a full page of two) and g3 on page 2.
std::string Printed(const std::string& g) {
  if (g.empty()) return "[]\n";
  return "[\n  \"" + g + "1\",\n  \"" + g + "2\",\n  \"" + g + "3\"\n]\n";
}

class Collect : public Flow, public ::testing::WithParamInterface<CacheCase> {
 protected:
  void ServeItems() {
    server_.Handle("GET", "/items", [this](const test::RecordedRequest& req) {
      std::string g;
      {
        std::lock_guard lock(mu_);
        g = serving_;
      }
      auto pieces = QueryPieces(req.raw_query);
      bool first = std::find(pieces.begin(), pieces.end(), "page=1") != pieces.end();
      bool second = std::find(pieces.begin(), pieces.end(), "page=2") != pieces.end();
      if (g.empty() || !(first || second)) return Json("[]");
      std::string body = first ? "[\"" + g + "1\",\"" + g + "2\"]" : "[\"" + g + "3\"]";
      return Reply{200, {}, body};
    });
  }
  void Serve(const std::string& g) {
    std::lock_guard lock(mu_);
    serving_ = g;
  }

  std::mutex mu_;
  std::string serving_;
};

TEST_P(Collect, CacheSteps) {
  ServeItems();
  int n = 0;
  for (const auto& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    Serve(step.serving);
    size_t sent_before = server_.requests().size();
    size_t audit_before = AuditLines().size();
    auto r = Run(Concat(kListAll, step.flags));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Printed(step.printed));
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size() - sent_before, step.requests);
    for (size_t i = sent_before; i < reqs.size(); ++i) {
      EXPECT_EQ(reqs[i].raw_query, "limit=2&page=" + std::to_string(i - sent_before + 1));
      EXPECT_EQ(reqs[i].Header("X-Flow-Key"), kFlowKey);
    }
    std::vector<std::string> verbs(step.requests, "item.list");
    verbs.push_back("item.list-all");
    EXPECT_EQ(AuditVerbs(audit_before), verbs);
    auto record = LastAudit();
    EXPECT_EQ(Num(record, "exit_code"), 0);
    if (step.hit) {
      EXPECT_EQ(Str(record, "cache"), "hit");
    } else {
      EXPECT_EQ(record.Find("cache"), nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Collect,
    ::testing::Values(
        CacheCase{"SecondRunIsServedFromTheCache",
                  {{{}, "A", 2, false, "A"}, {{}, "B", 0, true, "A"}}},
        CacheCase{"RefreshRefetchesAndStores",
                  {{{}, "A", 2, false, "A"}, {{"--refresh"}, "B", 2, false, "B"}, {{}, "C", 0, true, "B"}}},
        CacheCase{"NoCacheNeitherReadsNorWrites",
                  {{{"--no-cache"}, "A", 2, false, "A"},
                   {{}, "A", 2, false, "A"},
                   {{"--no-cache"}, "B", 2, false, "B"},
                   {{}, "C", 0, true, "A"}}},
        CacheCase{"RefreshWithNoCacheLeavesTheEntryAlone",
                  {{{}, "A", 2, false, "A"},
                   {{"--refresh", "--no-cache"}, "B", 2, false, "B"},
                   {{}, "C", 0, true, "A"}}},
        CacheCase{"EmptyListIsCachedToo", {{{}, "", 1, false, ""}, {{}, "B", 0, true, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Plans ----

struct PlanCase {
  const char* name;
  std::vector<std::string> args;
  const char* verb;
  const char* plan;  // JSON; "{HOME}" stands for the private home
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class Plan : public Flow, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(Plan, PrintedWithSecretsRedactedAndNothingSent) {
  const auto& c = GetParam();
  auto env = FlowEnv();
  env.erase("FLOW_KEY");  // a plan resolves no credential
  auto r = RunWith(Concat(c.args, {"--dry-run", "--output", "json"}), env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string plan = c.plan;
  for (size_t at = plan.find("{HOME}"); at != std::string::npos; at = plan.find("{HOME}"))
    plan.replace(at, 6, home_.path());
  ExpectSameJson(r.out, plan);
  EXPECT_TRUE(server_.requests().empty());
  auto record = SingleAuditRecord();
  EXPECT_EQ(Str(record, "verb"), kVerbPrefix + c.verb);
  EXPECT_EQ(Num(record, "exit_code"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Plan,
    ::testing::Values(
        PlanCase{"CallSequenceWithCanary", {"ops", "flow", "action", "rollout", "web"}, "action.rollout", R"({
  "action": "rollout",
  "calls": [
    {
      "as": "dep",
      "body": {"name": "web"},
      "compensate": {
        "headers": {"x-flow-key": "<redacted>"},
        "leaf": "delete",
        "method": "DELETE",
        "url": "{base-url:env OSTREL_E2E_BASE_URL}/deployments/$%7Bdep.id%7D"
      },
      "headers": {"Content-Type": "application/json", "x-flow-key": "<redacted>"},
      "leaf": "create",
      "method": "POST",
      "url": "{base-url:env OSTREL_E2E_BASE_URL}/deployments"
    },
    {
      "as": "route",
      "body": {"deployment": "${dep.id}"},
      "compensate": {
        "headers": {"x-flow-key": "<redacted>"},
        "leaf": "delete",
        "method": "DELETE",
        "url": "{base-url:env OSTREL_E2E_BASE_URL}/routes/$%7Broute.id%7D"
      },
      "headers": {"Content-Type": "application/json", "x-flow-key": "<redacted>"},
      "leaf": "create",
      "method": "POST",
      "url": "{base-url:env OSTREL_E2E_BASE_URL}/routes"
    },
    {
      "body": {"state": "live"},
      "headers": {"Content-Type": "application/json", "x-flow-key": "<redacted>"},
      "leaf": "edit",
      "method": "PATCH",
      "url": "{base-url:env OSTREL_E2E_BASE_URL}/deployments/$%7Bdep.id%7D"
    }
  ],
  "canary": {
    "as": "health",
    "degraded_when": "status == 'degraded'",
    "every": "50ms",
    "healthy_when": "status == 'ok'",
    "watch": {
      "headers": {"x-flow-key": "<redacted>"},
      "leaf": "get",
      "method": "GET",
      "url": "{base-url:env OSTREL_E2E_BASE_URL}/health"
    },
    "window": "400ms"
  }
})"},
        PlanCase{"PollWithPendingDefault", {"ops", "flow", "action", "await-job"}, "action.await-job", R"({
  "action": "await-job",
  "fail_when": "length([?id == $job && status == 'failed']) > `0`",
  "poll": {
    "as": "jobs",
    "every": "50ms",
    "headers": {"x-flow-key": "<redacted>"},
    "method": "GET",
    "timeout": "300ms",
    "until": "length([?id == $job && status != 'running']) > `0`",
    "url": "{base-url:env OSTREL_E2E_BASE_URL}/jobs?limit=20"
  },
  "preflight": {
    "defaults": [{"input": "job", "jmespath": "[0].id"}],
    "leaf": "list",
    "method": "GET",
    "url": "{base-url:env OSTREL_E2E_BASE_URL}/jobs?limit=20"
  }
})"},
        PlanCase{"PollWithDefaultSupplied", {"ops", "flow", "action", "await-job", "--job", "7"}, "action.await-job",
                 R"({
  "action": "await-job",
  "fail_when": "length([?id == $job && status == 'failed']) > `0`",
  "poll": {
    "as": "jobs",
    "every": "50ms",
    "headers": {"x-flow-key": "<redacted>"},
    "method": "GET",
    "timeout": "300ms",
    "until": "length([?id == $job && status != 'running']) > `0`",
    "url": "{base-url:env OSTREL_E2E_BASE_URL}/jobs?limit=20"
  }
})"},
        PlanCase{"CachedCollection", {"ops", "flow", "item", "list-all", "--kind", "tools"}, "item.list-all", R"({
  "action": "list-all-item",
  "collect": {
    "as": "items",
    "cache": {
      "dir": "{HOME}/cache",
      "enabled": true,
      "key": "GET {base-url:env OSTREL_E2E_BASE_URL}/items?kind=tools",
      "ttl": "10m0s"
    },
    "headers": {"x-flow-key": "<redacted>"},
    "limit": 2,
    "limit_param": "limit",
    "method": "GET",
    "page_param": "page",
    "stop": "short_page",
    "url": "{base-url:env OSTREL_E2E_BASE_URL}/items?kind=tools&limit=2&page=1"
  }
})"},
        PlanCase{"CollectionWithoutCache", {"ops", "flow", "item", "list-all", "--no-cache"}, "item.list-all", R"({
  "action": "list-all-item",
  "collect": {
    "as": "items",
    "cache": {
      "dir": "{HOME}/cache",
      "enabled": false,
      "key": "GET {base-url:env OSTREL_E2E_BASE_URL}/items",
      "ttl": "10m0s"
    },
    "headers": {"x-flow-key": "<redacted>"},
    "limit": 2,
    "limit_param": "limit",
    "method": "GET",
    "page_param": "page",
    "stop": "short_page",
    "url": "{base-url:env OSTREL_E2E_BASE_URL}/items?limit=2&page=1"
  }
})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, PlanIsPrintedEvenWhenTheCacheHoldsTheList) {
  server_.Handle("GET", "/items", Json(R"(["x"])"));
  auto r = Run(kListAll);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(server_.requests().size(), 1u);
  r = Run(Concat(kListAll, {"--dry-run"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  json::Value plan = MustParse(r.out);
  EXPECT_NE(plan.Find("collect"), nullptr) << r.out;
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(AuditVerbs(), (std::vector<std::string>{"item.list", "item.list-all", "item.list-all"}));
  EXPECT_EQ(LastAudit().Find("cache"), nullptr);
}

}  // namespace
}  // namespace ostrel::e2e
