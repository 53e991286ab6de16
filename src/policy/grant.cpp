// Grant lines: `can`, `cannot`, `never` and the one escalation `override can`.

#include "policy/grant.h"

#include <algorithm>

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/node_rules.h"

namespace ostrel::policy {

namespace {

// `omit a b`: members added to the grant's list; a repeated `omit` adds more.
Status ApplyOmit(const kdl::Node& child, std::string_view label, Grant& grant) {
  if (child.args.empty())
    return Fail(Cat("trelkfile: grant ", Quote(label), ": `omit` needs at least one body member (e.g. `omit archived`)"));
  for (size_t i = 0; i < child.args.size(); ++i) {
    auto member = ArgText(child, i);
    if (member.empty()) return Fail(Cat("trelkfile: grant ", Quote(label), ": `omit` names an empty body member"));
    if (std::find(grant.Omit.begin(), grant.Omit.end(), member) == grant.Omit.end()) grant.Omit.push_back(member);
  }
  return {};
}

// A member both sent always and never settable is a contradiction the author
// must resolve.
Status CheckOmitAgainstBody(std::string_view label, const Grant& grant) {
  if (!grant.FixedBody) return {};
  for (const auto& member : grant.Omit)
    if (grant.FixedBody->contains(member))
      return Fail(Cat("trelkfile: grant ", Quote(label), ": ", Quote(member),
                      " is both in `body` and in `omit`; keep one (fail-closed)"));
  return {};
}

Status ApplyGrantChild(const kdl::Node& child, std::string_view label, Grant& grant) {
  std::string* text_field = nullptr;
  if (child.name == "op") {
    text_field = &grant.Op;
  } else if (child.name == "message") {
    text_field = &grant.Message;
  } else if (child.name == "describe") {
    text_field = &grant.Describe;
  } else if (child.name == "body") {
    if (child.props.empty())
      return Fail(Cat("trelkfile: grant ", Quote(label),
                      ": `body` needs at least one key=value (e.g. `body state=\"closed\"`)"));
    // Values keep their KDL type: `count=5` must reach the request as a number.
    grant.FixedBody.emplace(child.props.begin(), child.props.end());
    return {};
  } else if (child.name == "omit") {
    return ApplyOmit(child, label, grant);
  } else {
    return Fail(Cat("trelkfile: grant body: unknown node ", Quote(child.name),
                    " (want op | body | message | describe | omit; fail-closed)"));
  }
  auto text = SingleArg(child);
  if (!text) return FailPrefix(Cat("trelkfile: grant ", Quote(label), ": "), text.error());
  *text_field = std::move(*text);
  return {};
}

// Qualifiers from argument `first` on, properties, then the children.
Result<Grant> FinishGrant(const kdl::Node& node, size_t first, std::string_view label, Grant grant) {
  for (size_t i = first; i < node.args.size(); ++i) grant.Qualifiers.push_back(ArgText(node, i));
  if (!node.props.empty()) {
    grant.Props.emplace();
    for (const auto& [key, value] : node.props) (*grant.Props)[key] = ValueText(value);
  }
  for (const auto& child : node.children)
    if (auto applied = ApplyGrantChild(child, label, grant); !applied) return std::unexpected(applied.error());
  if (auto ok = CheckOmitAgainstBody(label, grant); !ok) return std::unexpected(ok.error());
  return grant;
}

Result<Grant> ParseGrant(const kdl::Node& node) {
  if (node.args.size() < 2)
    return Fail(
        Cat("trelkfile: ", Quote(node.name), " needs a verb and a resource, e.g. `", node.name, " create repos`"));
  Grant grant;
  grant.Modal = node.name;
  grant.Verb = ArgText(node, 0);
  grant.Resource = ArgText(node, 1);
  grant.Wildcard = grant.Resource == "*";
  return FinishGrant(node, 2, node.name, std::move(grant));
}

Result<Grant> ParseOverride(const kdl::Node& node) {
  if (node.args.size() <= 2 || ArgText(node, 0) != "can")
    return Fail("trelkfile: `override` must read `override can <verb> <resource>` (the only escalation form)");
  Grant grant;
  grant.Modal = "can";
  grant.Verb = ArgText(node, 1);
  grant.Resource = ArgText(node, 2);
  grant.Override = true;
  // An escalation must be reviewable by name; a wildcard would lift a whole
  // class of denies, including ones for resources added to the API later.
  if (grant.Resource == "*")
    return Fail(
        Cat("trelkfile: `override can ", grant.Verb,
            " \"*\"` is not allowed: an override names one resource so every escalation is reviewable by name"));
  return FinishGrant(node, 3, "override", std::move(grant));
}

}  // namespace

Result<Grant> ParseGrantOrOverride(const kdl::Node& node) {
  return node.name == "override" ? ParseOverride(node) : ParseGrant(node);
}

}  // namespace ostrel::policy
