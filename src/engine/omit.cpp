#include "engine/omit.h"

#include <algorithm>

#include "base/quote.h"
#include "guard/coded_error.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

bool Names(const std::vector<fieldFlag>& flags, const std::string& name) {
  return std::any_of(flags.begin(), flags.end(), [&](const fieldFlag& f) { return f.Name == name; });
}

void Drop(std::vector<fieldFlag>& flags, const std::vector<std::string>& names) {
  std::erase_if(flags, [&](const fieldFlag& f) { return std::find(names.begin(), names.end(), f.Name) != names.end(); });
}

}  // namespace

Status applyOmit(opDescriptor& d, const policy::Grant& grant, const openapi::Schema* bodySchema) {
  if (grant.Omit.empty()) return {};
  if (!grant.Wildcard) {
    for (const auto& member : grant.Omit) {
      const bool inBody = bodySchema && bodySchema->Property(member);
      if (!inBody && !Names(d.FormFlags, member))
        return Fail(openapi::Specverb(d.VerbName + ": `omit " + member + "` names no body member of " +
                                      d.Method + " " + d.Path + " (fail-closed)"));
    }
  }
  Drop(d.BodyFlags, grant.Omit);
  Drop(d.FormFlags, grant.Omit);
  d.Omitted = grant.Omit;
  return {};
}

Status checkOmittedMembers(const opDescriptor& d, const json::Object& body) {
  for (const auto& member : d.Omitted) {
    if (!body.Find(member)) continue;
    return std::unexpected(guard::NewCoded(
        guard::code::kPolicyDenied, guard::kind::kPolicyDenied,
        Error::New("body member " + Quote(member) + " is not settable under `" + d.Grant +
                   "` (the grant omits it); nothing was sent"),
        "remove the member from the body; the policy leaves it to another route"));
  }
  return {};
}

}  // namespace ostrel::engine
