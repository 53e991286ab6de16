/*
 * Checks a policy against the API description and reports lines whose effect differs from what
 * they say. LintPolicy pairs each grant with its position, runs four independent passes that
 * append to one list, and sorts the result by position. The passes that need operations resolve
 * grants through ResolveLine, and RunnableGrants applies denials and overrides to decide which of
 * them mount. The located lines point into the policy file, which must stay in place while the
 * passes run.
 */
#include "engine/lint.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/quote.h"
#include "engine/descriptor.h"
#include "engine/glob.h"
#include "engine/resolve.h"
#include "engine/wildcard.h"
#include "openapi/params.h"

namespace ostrel::engine {

namespace {

// One grant line with where it was written.
struct Located {
  const policy::Grant* grant;
  policy::NodePosition at;
};

// A grant line resolved for one resource: a wildcard line gives one per
// resource its verb resolves for.
struct Resolved {
  Located line;
  std::string resource;
  std::string op;
};

std::string Pos(const policy::NodePosition& at) { return "line " + std::to_string(at.line); }

// Shows a wildcard line as the grant it stands for on one resource, by formatting a copy with the
// resource filled in.
std::string Text(const policy::Grant& g, const std::string& resource) {
  policy::Grant shown = g;
  shown.Resource = resource;
  shown.Wildcard = false;
  return formatGrant(shown);
}

std::vector<Located> LocateGrants(const policy::Trelkfile& file, const policy::Positions& positions) {
  std::vector<Located> out;
  // Positions are matched by index. When their list is shorter, a default position stands in
  // rather than a read past its end.
  for (size_t i = 0; i < file.Grants.size(); ++i)
    out.push_back({&file.Grants[i], i < positions.Grants.size() ? positions.Grants[i] : policy::NodePosition{}});
  return out;
}

// The resources a line stands for; a line that resolves to nothing (a deny
// needs no operation) gives none.
std::vector<Resolved> ResolveLine(const openapi::spec& s, const Located& line) {
  std::vector<std::string> resources = {line.grant->Resource};
  // A wildcard verb that cannot be expanded gives an empty list, and so no results, instead of an
  // error.
  if (line.grant->Wildcard) resources = wildcardResources(s, line.grant->Verb).value_or(std::vector<std::string>{});
  std::vector<Resolved> out;
  for (auto& resource : resources) {
    policy::Grant probe = *line.grant;
    probe.Resource = resource;
    probe.Wildcard = false;
    if (auto op = resolveOp(s, probe)) out.push_back({line, resource, *op});
  }
  return out;
}

bool Overridden(const std::vector<Located>& lines, const std::string& verb, const std::string& resource) {
  return std::any_of(lines.begin(), lines.end(), [&](const Located& l) {
    return l.grant->Override && l.grant->Verb == verb && l.grant->Resource == resource;
  });
}

// A wildcard denial covers its verb on every resource; a plain one covers the resource it names.
bool DeniedKey(const policy::Grant& deny, const std::string& verb, const std::string& resource) {
  return deny.IsDeny() && deny.Verb == verb && (deny.Resource == resource || deny.Wildcard);
}

// The can lines that mount: not shadowed by a deny, or overrides.
std::vector<Resolved> RunnableGrants(const openapi::spec& s, const std::vector<Located>& lines) {
  std::vector<Resolved> out;
  for (const auto& line : lines) {
    if (line.grant->Modal != "can") continue;
    for (auto& r : ResolveLine(s, line)) {
      // The test is made per resolved resource, so a wildcard grant loses just the denied ones:
      // `can list` on all resources with `list users` denied still runs for `pets`, provided the
      // verb resolves there.
      bool denied = std::any_of(lines.begin(), lines.end(),
                                [&](const Located& l) { return DeniedKey(*l.grant, r.line.grant->Verb, r.resource); });
      if (!denied || line.grant->Override) out.push_back(std::move(r));
    }
  }
  return out;
}

void DenyBypassed(const openapi::spec& s, const std::vector<Located>& lines, std::vector<LintWarning>& out) {
  auto runnable = RunnableGrants(s, lines);
  for (const auto& line : lines) {
    if (!line.grant->IsDeny()) continue;
    for (const auto& deny : ResolveLine(s, line)) {
      // An override for the same verb and resource lifts the denial, so there is nothing left to
      // bypass.
      if (Overridden(lines, line.grant->Verb, deny.resource)) continue;
      for (const auto& grant : runnable) {
        // A grant that omits members has been narrowed on purpose.
        if (grant.op != deny.op || !grant.line.grant->Omit.empty()) continue;
        auto found = openapi::findOp(s, deny.op);
        std::string where = found ? " (" + found->method + " " + found->path + ")" : "";
        std::string denyText = Text(*line.grant, deny.resource), grantText = Text(*grant.line.grant, grant.resource);
        out.push_back({"deny-bypassed", line.at,
                       "`" + denyText + "` resolves to " + deny.op + where + ", which `" + grantText + "` (" +
                           Pos(grant.line.at) + ") runs: the denial holds for its verb only",
                       "add `omit <member>` to `" + grantText +
                           "` for each body member the denial guards, or deny `" + grant.line.grant->Verb + " " +
                           grant.resource + "` as well"});
      }
    }
  }
}

void WrittenTwice(const std::vector<Located>& lines, std::vector<LintWarning>& out) {
  // cannot and never are one denial.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<const Located*>> seen;
  for (const auto& line : lines) {
    const auto& g = *line.grant;
    std::string polarity = g.IsDeny() ? "deny" : g.Override ? "override" : "can";
    // `can` and `override can` for one verb and resource are separate keys, so the pair is not
    // reported as a repeat.
    seen[{polarity, g.Verb, g.Resource}].push_back(&line);
  }
  for (const auto& [key, copies] : seen) {
    if (copies.size() < 2) continue;
    const Located& second = *copies[1];
    out.push_back({"written-twice", second.at,
                   "`" + formatGrant(*second.grant) + "` is written " + std::to_string(copies.size()) +
                       " times (first at " + Pos(copies[0]->at) + "); only one of them counts",
                   "keep one line and merge what the others carry (op, body, omit, message, describe)"});
  }
}

void ShadowedGrants(const std::vector<Located>& lines, std::vector<LintWarning>& out) {
  for (const auto& line : lines) {
    const auto& g = *line.grant;
    if (g.Modal != "can" || g.Override || Overridden(lines, g.Verb, g.Resource)) continue;
    // A wildcard grant is shadowed by a wildcard denial only; a denial of one resource leaves the
    // others mounted. The first match in file order is the one named.
    auto deny = std::find_if(lines.begin(), lines.end(), [&](const Located& l) {
      return DeniedKey(*l.grant, g.Verb, g.Resource) && !(g.Wildcard && !l.grant->Wildcard);
    });
    if (deny == lines.end()) continue;
    out.push_back({"shadowed-grant", line.at,
                   "`" + formatGrant(g) + "` is shadowed by `" + formatGrant(*deny->grant) + "` (" + Pos(deny->at) +
                       ") and no override lifts it: the grant mounts nothing",
                   "remove the grant, or write `override can " + g.Verb + " " + g.Resource +
                       "` if the escalation is meant"});
  }
}

// Parameters of grants that do not mount are left out, so a restriction on an operation no mounted
// grant reaches shows as unused.
std::set<std::string> GrantedPathParams(const openapi::spec& s, const std::vector<Located>& lines) {
  std::set<std::string> names;
  for (const auto& r : RunnableGrants(s, lines)) {
    auto found = openapi::findOp(s, r.op);
    if (!found) continue;
    for (auto& p : openapi::pathParamsInOrder(found->path)) names.insert(std::move(p));
  }
  return names;
}

void RestrictionsMatchingNothing(const openapi::spec& s, const policy::Trelkfile& file,
                                 const policy::Positions& positions, const std::vector<Located>& lines,
                                 std::vector<LintWarning>& out) {
  auto params = GrantedPathParams(s, lines);
  for (size_t i = 0; i < file.Restrict.size(); ++i) {
    const auto& r = file.Restrict[i];
    auto at = i < positions.Restricts.size() ? positions.Restricts[i] : policy::NodePosition{};
    for (const auto& glob : r.Globs) {
      // Each malformed pattern gets its own warning, and the check below can add one more for the
      // same restriction.
      if (GlobWellFormed(glob)) continue;
      out.push_back({"pattern-matches-nothing", at,
                     "`restrict " + r.Param + "`: the pattern " + Quote(glob) +
                         " is malformed (an unclosed or empty set, a dangling backslash or range) and matches nothing",
                     "close the set, or put a backslash before a character meant literally"});
    }
    if (!params.contains(r.Param)) {
      out.push_back({"unused-restriction", at,
                     "`restrict " + r.Param + "`: no granted operation has a path parameter named " + Quote(r.Param) +
                         ", so the restriction guards nothing",
                     "name the path parameter as the API description writes it"});
    }
  }
}

}  // namespace

std::vector<LintWarning> LintPolicy(const policy::Trelkfile& file, const policy::Positions& positions,
                                     const openapi::spec& s) {
  auto lines = LocateGrants(file, positions);
  std::vector<LintWarning> out;
  DenyBypassed(s, lines, out);
  WrittenTwice(lines, out);
  ShadowedGrants(lines, out);
  RestrictionsMatchingNothing(s, file, positions, lines, out);
  // The passes append in their own order, and written-twice in key order, so sorting restores file
  // order. Stability keeps warnings at one position in the order of the passes.
  std::stable_sort(out.begin(), out.end(), [](const LintWarning& a, const LintWarning& b) {
    return std::pair(a.at.line, a.at.column) < std::pair(b.at.line, b.at.column);
  });
  return out;
}

// The text ends in a newline, so results can be written one after another.
std::string FormatLintWarning(const std::string& path, const LintWarning& w) {
  return path + ":" + std::to_string(w.at.line) + ":" + std::to_string(w.at.column) + ": " + w.kind + ": " +
         w.message + "\n  fix: " + w.fix + "\n";
}

json::Value LintWarningJson(const LintWarning& w) {
  json::Object o;
  o.Set("kind", w.kind);
  o.Set("line", static_cast<double>(w.at.line));
  o.Set("column", static_cast<double>(w.at.column));
  o.Set("message", w.message);
  o.Set("fix", w.fix);
  return o;
}

}  // namespace ostrel::engine
