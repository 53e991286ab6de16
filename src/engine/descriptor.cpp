/*
 * Decides which grants of a policy file become callable leaves and which become denials, and holds
 * the naming, checking and value conversion that descriptors need. Grants are matched by verb and
 * resource alone, so qualifiers play no part in whether a denial applies. The denied and
 * overridden pairs are collected over the whole file first, which makes the order of the rules
 * irrelevant to that decision.
 */
#include "engine/descriptor.h"

#include <cstdlib>
#include <set>

#include "base/quote.h"
#include "base/strings.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

std::set<grantKey> DeniedKeys(const policy::Trelkfile& file) {
  std::set<grantKey> keys;
  for (const auto& g : file.Grants)
    if (g.IsDeny()) keys.emplace(g.Verb, g.Resource);
  return keys;
}

std::set<grantKey> OverriddenKeys(const policy::Trelkfile& file) {
  std::set<grantKey> keys;
  for (const auto& g : file.Grants)
    if (g.Override) keys.emplace(g.Verb, g.Resource);
  return keys;
}

}  // namespace

std::string argsUsage(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ' ';
    out += "<" + n + ">";
  }
  return out;
}

bool IsDestructiveVerb(std::string_view verb) { return verb == "delete"; }

std::string formatGrant(const policy::Grant& g) {
  std::string out;
  if (g.Override) out += "override ";
  out += g.Modal + " " + g.Verb + " ";
  out += g.Wildcard ? std::string("\"*\"") : g.Resource;
  for (const auto& q : g.Qualifiers) out += " " + q;
  return out;
}

// The pointers lead into `file.Grants`, so the file must outlive the result and its grants must
// not be moved meanwhile.
std::vector<const policy::Grant*> MountedGrants(const policy::Trelkfile& file) {
  auto denied = DeniedKeys(file);
  std::vector<const policy::Grant*> out;
  for (const auto& g : file.Grants) {
    if (g.Modal != "can") continue;
    // An override stays mounted although its pair is denied; a plain grant for that pair is
    // dropped.
    if (g.Override || !denied.contains({g.Verb, g.Resource})) out.push_back(&g);
  }
  return out;
}

std::map<grantKey, policy::Grant> grantedGrants(const policy::Trelkfile& file) {
  std::map<grantKey, policy::Grant> out;
  // Where several mounted grants share a pair, the last one in the file wins. The map holds copies
  // and does not depend on the file afterwards.
  for (const auto* g : MountedGrants(file)) out.insert_or_assign({g->Verb, g->Resource}, *g);
  return out;
}

std::string LeafVerbName(const std::vector<std::string>& wrapPath, std::string_view resource, std::string_view verb) {
  return Join(wrapPath, ".") + "." + std::string(resource) + "." + std::string(verb);
}

// The counterpart of `MountedGrants`: an override removes the denial of its pair, so no pair is
// both mounted and denied.
std::vector<denyDescriptor> denyDescriptors(const policy::Trelkfile& file) {
  auto overridden = OverriddenKeys(file);
  std::vector<denyDescriptor> out;
  for (const auto& g : file.Grants) {
    if (!g.IsDeny() || overridden.contains({g.Verb, g.Resource})) continue;
    std::string message = g.Message.empty()
                              ? "denied by policy: this guardrail forbids `" + g.Verb + " " + g.Resource + "`"
                              : g.Message;
    out.push_back({LeafVerbName(file.Group, g.Resource, g.Verb), g.Resource, g.Verb, std::move(message)});
  }
  return out;
}

Status checkFlagCollisions(const opDescriptor& d) {
  // One set serves all three lists, so a query flag and a body flag with the same name collide
  // too.
  std::set<std::string> seen;
  for (const auto* list : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags}) {
    for (const auto& f : *list) {
      for (auto reserved : reservedFlagNames) {
        if (f.Name == reserved) {
          return Fail(openapi::Specverb(d.VerbName + ": spec input ") + Quote(f.Name) +
                      " collides with a reserved engine flag (fail-closed)");
        }
      }
      if (!seen.insert(f.Name).second) {
        return Fail(openapi::Specverb(d.VerbName + ": two spec inputs both name ") + Quote(f.Name) + " (fail-closed)");
      }
    }
  }
  return {};
}

json::Value KdlToJson(const kdl::Value& v) {
  switch (v.kind()) {
    case kdl::Value::Kind::String: return json::Value(v.as_string());
    // Numbers become doubles, so an integer beyond 2^53 may be rounded: 9007199254740993 turns
    // into 9007199254740992.
    case kdl::Value::Kind::Int: return json::Value(static_cast<double>(v.as_int()));
    case kdl::Value::Kind::Float: return json::Value(v.as_float());
    case kdl::Value::Kind::BigInt: return json::Value(std::strtod(v.as_big_int().digits.c_str(), nullptr));
    case kdl::Value::Kind::BigFloat: return json::Value(std::strtod(v.as_big_float().text.c_str(), nullptr));
    case kdl::Value::Kind::Bool: return json::Value(v.as_bool());
    case kdl::Value::Kind::Null: return json::Value();
  }
  return json::Value();
}

}  // namespace ostrel::engine
