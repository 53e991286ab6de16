#include "app/case_run.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

#include "base/quote.h"
#include "cli/dispatch.h"
#include "cli/usage_error.h"
#include "engine/action/action.h"
#include "engine/descriptor.h"
#include "engine/mount.h"
#include "guard/coded_error.h"
#include "guard/verb.h"
#include "http/url.h"
#include "json/encode.h"
#include "json/parse.h"
#include "local/fs.h"

namespace ostrel::app {

namespace {

// Stands for a base URL given as text; a value chain shows as
// "{base-url:...}" in a dry run and is never resolved.
constexpr char kPlaceholderBase[] = "https://base.invalid";

// What one case run did: the verbs it reached and how it ended.
struct RunState {
  std::vector<std::string> reached;
};

struct Observed {
  std::string refusal;  // denied, restricted, gated, usage, error; empty when it ran
  std::string message;
  std::vector<CaseRequest> requests;
  std::vector<http::QueryParams> queries;
  std::vector<json::Value> bodies;
};

std::string RefusalOf(const Error& err) {
  if (cli::IsUsageError(err)) return "usage";
  const auto* coded = guard::AsCoded(err);
  if (!coded) return "error";
  if (coded->Kind() == guard::kind::kUserError) return "usage";
  if (coded->Kind() != guard::kind::kPolicyDenied) return "error";
  if (!coded->Reason().empty()) return "gated";
  if (err.Text().find("is outside the allowed scope") != std::string::npos) return "restricted";
  return "denied";
}

std::string RefusalName(const std::string& kind) {
  if (kind == "denied") return "denied by policy";
  if (kind == "restricted") return "refused by a restriction";
  if (kind == "gated") return "refused by the argument gate";
  if (kind == "usage") return "a usage error";
  return "an error";
}

// The path and query of a dry run's URL, its base taken off.
std::pair<std::string, std::string> SplitURL(std::string url) {
  if (url.starts_with("{base-url:")) {
    auto close = url.find('}');
    url = close == std::string::npos ? "" : url.substr(close + 1);
  } else if (url.starts_with(kPlaceholderBase)) {
    url = url.substr(sizeof(kPlaceholderBase) - 1);
  }
  auto q = url.find('?');
  if (q == std::string::npos) return {url, ""};
  return {url.substr(0, q), url.substr(q + 1)};
}

// Every request a plan names, in order: objects with a method and a URL,
// depth first; a compensation is not part of the forward sequence.
void CollectRequests(const json::Value& v, Observed& out) {
  if (v.is_array()) {
    for (const auto& item : v.as_array()) CollectRequests(item, out);
    return;
  }
  if (!v.is_object()) return;
  const auto& o = v.as_object();
  const auto* method = o.Find("method");
  const auto* url = o.Find("url");
  if (method && url && method->is_string() && url->is_string()) {
    auto [path, query] = SplitURL(url->as_string());
    out.requests.push_back({method->as_string(), path});
    out.queries.push_back(http::ParseQuery(query).value_or(http::QueryParams{}));
    const auto* body = o.Find("body");
    out.bodies.push_back(body ? *body : json::Value());
  }
  for (const auto& [key, member] : o) {
    if (key == "compensate" || key == "compensation" || key == "rollback") continue;
    CollectRequests(member, out);
  }
}

std::string RequestsText(const std::vector<CaseRequest>& requests) {
  std::string out;
  for (const auto& r : requests) out += (out.empty() ? "" : ", ") + r.method + " " + r.path;
  return out.empty() ? "no request" : out;
}

std::string Compact(const json::Value& v) { return json::Encode(v).value_or("?"); }

std::string ObservedText(const Observed& o, bool withMembers) {
  if (!o.refusal.empty()) return RefusalName(o.refusal) + ": " + o.message;
  if (!withMembers || o.requests.size() != 1) return RequestsText(o.requests);
  std::string out = o.requests[0].method + " " + o.requests[0].path;
  if (!o.queries[0].empty()) out += "?" + http::EncodeQuery(o.queries[0]);
  if (!o.bodies[0].is_null()) out += " body " + Compact(o.bodies[0]);
  return out;
}

std::string ExpectedText(const PolicyCase& c) {
  if (c.kind == "plan") return "plan " + RequestsText(c.plan);
  if (c.kind != "sends") {
    std::string out = RefusalName(c.kind);
    if (!c.part.empty()) out += " with a message holding " + Quote(c.part);
    return out;
  }
  std::string out = c.request.method + " " + c.request.path;
  for (const auto& [name, value] : c.query) out += " query." + name + "=" + Quote(value);
  for (const auto& [name, value] : c.body) out += " body." + name + "=" + Compact(value);
  return out;
}

bool MembersMatch(const PolicyCase& c, const Observed& o) {
  for (const auto& [name, value] : c.query) {
    auto it = std::find_if(o.queries[0].begin(), o.queries[0].end(), [&](const auto& p) { return p.first == name; });
    if (it == o.queries[0].end() || it->second != value) return false;
  }
  for (const auto& [name, value] : c.body) {
    const json::Value* member = o.bodies[0].is_object() ? o.bodies[0].as_object().Find(name) : nullptr;
    if (!member || Compact(*member) != Compact(value)) return false;
  }
  return true;
}

bool Passed(const PolicyCase& c, const Observed& o) {
  if (c.kind == "sends") {
    return o.refusal.empty() && o.requests.size() == 1 && o.requests[0].method == c.request.method &&
           o.requests[0].path == c.request.path && MembersMatch(c, o);
  }
  if (c.kind == "plan") {
    if (!o.refusal.empty() || o.requests.size() != c.plan.size()) return false;
    for (size_t i = 0; i < c.plan.size(); ++i)
      if (o.requests[i].method != c.plan[i].method || o.requests[i].path != c.plan[i].path) return false;
    return true;
  }
  return o.refusal == c.kind && o.message.find(c.part) != std::string::npos;
}

// The command the words name, as far as they name commands.
const cli::Command* Target(const cli::Command& root, const std::vector<std::string>& words) {
  const cli::Command* at = &root;
  for (const auto& w : words) {
    if (w.starts_with("-")) break;
    const cli::Command* next = at->FindCommand(w);
    if (!next) break;
    at = next;
  }
  return at;
}

// The case's words as a dry run with JSON output; a relative --body-file is
// read beside the case file.
std::vector<std::string> DryRunArgv(const cli::Command& root, const PolicyCase& c) {
  std::vector<std::string> argv = {root.Name()};
  const std::string dir = local::DirName(c.file);
  for (size_t i = 0; i < c.words.size(); ++i) {
    std::string w = c.words[i];
    auto beside = [&](const std::string& p) { return p.starts_with("/") ? p : local::CleanPath(dir + "/" + p); };
    if (w.starts_with("--body-file=")) {
      w = "--body-file=" + beside(w.substr(12));
    } else if (w == "--body-file" && i + 1 < c.words.size()) {
      argv.push_back(w);
      w = beside(c.words[++i]);
    }
    argv.push_back(std::move(w));
  }
  auto end = std::find(argv.begin(), argv.end(), "--");
  const cli::Command* target = Target(root, c.words);
  std::vector<std::string> extra;
  if (target->FindFlag("dry-run")) extra.push_back("--dry-run");
  if (target->FindFlag("output")) extra.push_back("--output=json");
  argv.insert(end, extra.begin(), extra.end());
  return argv;
}

Observed RunCase(cli::Command& root, const PolicyCase& c) {
  Observed o;
  std::ostringstream out, err;
  Status result = cli::Dispatch(root, DryRunArgv(root, c), Context::Background(), out, err);
  if (!result) {
    o.refusal = RefusalOf(result.error());
    o.message = result.error().Text();
    return o;
  }
  auto decoded = json::Parse(out.str());
  if (decoded) CollectRequests(*decoded, o);
  return o;
}

// What the coverage listing counts: each grant, denial and action of the
// policy with the verb names whose run reaches it.
struct Item {
  Unreached what;
  std::vector<std::string> verbNames;
};

std::vector<Item> CoverageItems(const policy::Trelkfile& file, const policy::Positions& positions) {
  auto at = [&](size_t i) { return i < positions.Grants.size() ? positions.Grants[i] : policy::NodePosition{}; };
  std::vector<Item> items;
  std::set<engine::grantKey> overridden;
  for (const auto& g : file.Grants)
    if (g.Override) overridden.insert({g.Verb, g.Resource});
  auto mounted = engine::MountedGrants(file);
  for (size_t i = 0; i < file.Grants.size(); ++i) {
    const auto& g = file.Grants[i];
    const bool live = g.IsDeny() ? !overridden.contains({g.Verb, g.Resource})
                                 : std::find(mounted.begin(), mounted.end(), &g) != mounted.end();
    if (!live) continue;
    Item item{{g.IsDeny() ? "denial" : "grant", engine::formatGrant(g), at(i)}, {}};
    item.verbNames.push_back(engine::LeafVerbName(file.Group, g.Resource, g.Verb));
    // An action that runs the grant reaches it as well.
    for (const auto& a : file.Actions) {
      auto uses = [&](const std::string& verb, const std::string& resource) {
        return verb == g.Verb && (resource == g.Resource || g.Wildcard);
      };
      bool used = (a.Poll && uses(a.Poll->Verb, a.Poll->Resource)) ||
                  (a.Collect && uses(a.Collect->Verb, a.Collect->Resource)) ||
                  (a.Canary && uses(a.Canary->Verb, a.Canary->Resource));
      for (const auto& call : a.Calls)
        used = used || uses(call.Verb, call.Resource) ||
               (call.Compensate && uses(call.Compensate->Verb, call.Compensate->Resource));
      if (used && !g.IsDeny()) item.verbNames.push_back(engine::actionVerbName(file.Group, a));
    }
    items.push_back(std::move(item));
  }
  for (size_t i = 0; i < file.Actions.size(); ++i) {
    auto pos = i < positions.Actions.size() ? positions.Actions[i] : policy::NodePosition{};
    items.push_back({{"action", file.Actions[i].Name, pos}, {engine::actionVerbName(file.Group, file.Actions[i])}});
  }
  return items;
}

bool ReachedBy(const Item& item, const std::set<std::string>& reached) {
  for (const auto& name : item.verbNames) {
    if (reached.contains(name)) return true;
    // A wildcard line stands for the verb on every resource.
    if (item.what.text.find("\"*\"") != std::string::npos) {
      auto verb = name.substr(name.rfind('.'));
      for (const auto& r : reached)
        if (r.ends_with(verb)) return true;
    }
  }
  return false;
}

}  // namespace

size_t TestReport::Failed() const {
  return static_cast<size_t>(std::count_if(outcomes.begin(), outcomes.end(), [](const auto& o) { return !o.passed; }));
}

Result<TestReport> RunPolicyCases(const policy::Trelkfile& file, std::string_view policyBytes, std::string description,
                                  const std::vector<PolicyCase>& cases) {
  auto positions = policy::LocateNodes(policyBytes);
  if (!positions) return std::unexpected(positions.error());
  auto state = std::make_shared<RunState>();
  engine::Config config;
  config.Trelkfile = &file;
  config.Spec = std::move(description);
  config.BaseURL = kPlaceholderBase;
  // The gate runs as in the program; nothing is audited.
  config.Wrap = [state](guard::VerbSpec spec) {
    state->reached.push_back(spec.name);
    return guard::Wrap(nullptr, {}, std::move(spec));
  };
  auto root = engine::Build(config);
  if (!root) return std::unexpected(root.error());

  TestReport report;
  std::set<std::string> reached;
  for (const auto& c : cases) {
    state->reached.clear();
    Observed o = RunCase(*root, c);
    reached.insert(state->reached.begin(), state->reached.end());
    CaseOutcome outcome{&c, Passed(c, o), "", ""};
    if (!outcome.passed) {
      outcome.expected = ExpectedText(c);
      outcome.got = ObservedText(o, c.kind == "sends");
    }
    report.outcomes.push_back(std::move(outcome));
  }
  for (auto& item : CoverageItems(file, *positions))
    if (!ReachedBy(item, reached)) report.unreached.push_back(std::move(item.what));
  return report;
}

std::string FormatTestReport(const TestReport& report, const std::string& policyPath) {
  std::string out;
  for (const auto& o : report.outcomes) {
    if (o.passed) continue;
    out += o.c->Where() + ": FAIL " + o.c->kind + " " + Quote(o.c->command) + ": expected " + o.expected +
           ", got " + o.got + "\n";
  }
  for (const auto& u : report.unreached) {
    out += policyPath + ":" + std::to_string(u.at.line) + ":" + std::to_string(u.at.column) + ": not reached: " +
           u.kind + " `" + u.text + "`\n";
  }
  const size_t failed = report.Failed();
  out += std::to_string(report.outcomes.size() - failed) + " passed, " + std::to_string(failed) + " failed\n";
  return out;
}

json::Value TestReportJson(const TestReport& report, const std::string& policyPath) {
  json::Array cases;
  for (const auto& o : report.outcomes) {
    json::Object c;
    c.Set("file", o.c->file);
    c.Set("line", static_cast<double>(o.c->line));
    c.Set("column", static_cast<double>(o.c->column));
    c.Set("kind", o.c->kind);
    c.Set("command", o.c->command);
    c.Set("passed", o.passed);
    if (!o.passed) {
      c.Set("expected", o.expected);
      c.Set("got", o.got);
    }
    cases.push_back(std::move(c));
  }
  json::Array unreached;
  for (const auto& u : report.unreached) {
    json::Object item;
    item.Set("kind", u.kind);
    item.Set("text", u.text);
    item.Set("file", policyPath);
    item.Set("line", static_cast<double>(u.at.line));
    item.Set("column", static_cast<double>(u.at.column));
    unreached.push_back(std::move(item));
  }
  const size_t failed = report.Failed();
  json::Object o;
  o.Set("cases", std::move(cases));
  o.Set("passed", static_cast<double>(report.outcomes.size() - failed));
  o.Set("failed", static_cast<double>(failed));
  o.Set("unreached", std::move(unreached));
  return o;
}

}  // namespace ostrel::app
