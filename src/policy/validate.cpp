#include "policy/validate.h"

#include <algorithm>

#include "base/str_cat.h"

namespace ostrel::policy {

namespace {

bool LiftsADeny(const Grant& override_grant, const std::vector<Grant>& grants) {
  return std::ranges::any_of(grants, [&](const Grant& g) {
    return g.IsDeny() && g.Verb == override_grant.Verb &&
           (g.Resource == override_grant.Resource || g.Resource == "*");
  });
}

// An override with nothing to lift would be a plain `can` that reviewers read
// as an escalation; refusing it keeps every override meaningful.
Status ValidateOverrides(const Trelkfile& doc) {
  for (const auto& g : doc.Grants) {
    if (!g.Override || LiftsADeny(g, doc.Grants)) continue;
    return Fail(Cat(
        "trelkfile: `override can ", g.Verb, " ", g.Resource,
        "` lifts no `never`/`cannot` (it would be a silent no-op `can`); deny the class first or drop the override"));
  }
  return {};
}

}  // namespace

Status Validate(const Trelkfile& doc) {
  if (doc.Spec.empty()) return Fail("trelkfile: `spec` is required");
  if (doc.Auth.Scheme.empty()) return Fail("trelkfile: `auth` block is required");
  if (!doc.BaseURL.empty() && !doc.BaseURLValue.IsZero())
    return Fail("trelkfile: base-url set both as a string and a `{ value }` block; pick one");
  return ValidateOverrides(doc);
}

}  // namespace ostrel::policy
