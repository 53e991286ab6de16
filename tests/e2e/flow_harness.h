// The composite-action pair run against a local server: its credential, the
// command lines of its actions, and a fixture that scripts the server and
// reads back the requests and audit lines of a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace ostrel::e2e {

inline constexpr const char* kFlowKey = "flow-secret-4";
inline const std::string kVerbPrefix = "ostrel-kdl-write.ops.flow.";

inline const std::vector<std::string> kRollout = {"ops", "flow", "action", "rollout", "web", "--output", "json"};
inline const std::vector<std::string> kListAll = {"ops", "flow", "item", "list-all", "--output", "json"};

// `text` with every "{U}" replaced by `url`.
inline std::string WithUrl(std::string text, const std::string& url) {
  for (size_t at = text.find("{U}"); at != std::string::npos; at = text.find("{U}", at + url.size()))
    text.replace(at, 3, url);
  return text;
}

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Reply Json(const char* body, int status = 200) { return Reply{status, {}, body}; }

// The audit verb of each request the rollout can send.
inline std::string VerbOf(const std::string& sent) {
  static const std::map<std::string, std::string> verbs = {
      {"POST /deployments", "deployment.create"},  {"POST /routes", "route.create"},
      {"PATCH /deployments/d1", "deployment.edit"}, {"DELETE /routes/r1", "route.delete"},
      {"DELETE /deployments/d1", "deployment.delete"}, {"GET /health", "health.get"},
      {"GET /jobs", "job.list"},                    {"GET /items", "item.list"}};
  auto it = verbs.find(sent);
  return it == verbs.end() ? "<unknown request " + sent + ">" : it->second;
}

class Flow : public E2E {
 protected:
  std::map<std::string, std::string> FlowEnv() const {
    auto env = Env();
    env["FLOW_KEY"] = kFlowKey;
    return env;
  }
  test::ProcessResult Run(const std::vector<std::string>& args) const { return RunWith(args, FlowEnv()); }

  // "METHOD /path" of every request so far.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  // The verbs of the audit lines from `from` on, without the surface prefix.
  std::vector<std::string> AuditVerbs(size_t from = 0) const {
    std::vector<std::string> out;
    auto lines = AuditLines();
    for (size_t i = from; i < lines.size(); ++i) {
      json::Value record = MustParse(lines[i]);
      const json::Value* verb = record.Find("verb");
      std::string v = verb && verb->is_string() ? verb->as_string() : "<no verb>";
      out.push_back(v.starts_with(kVerbPrefix) ? v.substr(kVerbPrefix.size()) : v);
    }
    return out;
  }

  json::Value LastAudit() const {
    auto lines = AuditLines();
    if (lines.empty()) {
      ADD_FAILURE() << "no audit line";
      return json::Value();
    }
    return MustParse(lines.back());
  }

  // Answers the i-th request to `method path` with answers[i], the last one
  // from then on.
  void Script(const std::string& method, const std::string& path, std::vector<Reply> answers) {
    auto count = std::make_shared<std::atomic<size_t>>(0);
    server_.Handle(method, path, [count, answers](const test::RecordedRequest&) {
      size_t i = count->fetch_add(1);
      return answers[std::min(i, answers.size() - 1)];
    });
  }

  // A rollout that failed with `error` after sending `sent` (the exit is the
  // caller's to check): nothing printed but the error line, one audit line
  // per request and then the action's, which records the failure as 1
  // whatever its coded kind.
  void ExpectRolloutFailed(const test::ProcessResult& r, const std::vector<std::string>& sent,
                           const std::string& error) const {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ostrel-kdl-write: " + error + "\n");
    EXPECT_EQ(Sent(), sent);
    std::vector<std::string> verbs;
    for (const auto& s : sent) verbs.push_back(VerbOf(s));
    verbs.push_back("action.rollout");
    EXPECT_EQ(AuditVerbs(), verbs);
    auto record = LastAudit();
    EXPECT_EQ(Num(record, "exit_code"), 1);
    EXPECT_EQ(Str(record, "error"), error);
  }

  // Every call of the rollout and both compensations succeed.
  void ServeRollout() {
    server_.Handle("POST", "/deployments", Json(R"({"id":"d1"})", 201));
    server_.Handle("POST", "/routes", Json(R"({"id":"r1"})", 201));
    server_.Handle("PATCH", "/deployments/*", Json(R"({"id":"d1","state":"live"})"));
    server_.Handle("DELETE", "/routes/*", Reply{204, {}, "", ""});
    server_.Handle("DELETE", "/deployments/*", Reply{204, {}, "", ""});
  }
};

}  // namespace ostrel::e2e
