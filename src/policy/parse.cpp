#include "policy/parse.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "kdl/parser.h"
#include "policy/action.h"
#include "policy/auth.h"
#include "policy/grant.h"
#include "policy/node_rules.h"
#include "policy/positions.h"
#include "policy/restrict_doc_link.h"
#include "policy/validate.h"
#include "policy/value_chain.h"

namespace ostrel::policy {

namespace {

bool IsGrantWord(std::string_view name) {
  return name == "can" || name == "cannot" || name == "never" || name == "override";
}

// One child of `wrap`, by node name.
Status ApplyBodyNode(const kdl::Node& node, Trelkfile& doc) {
  const std::string& name = node.name;
  if (IsGrantWord(name)) {
    auto grant = ParseGrantOrOverride(node);
    if (!grant) return std::unexpected(grant.error());
    doc.Grants.push_back(std::move(*grant));
  } else if (name == "auth") {
    auto auth = ParseAuth(node);
    if (!auth) return std::unexpected(auth.error());
    doc.Auth = std::move(*auth);
  } else if (name == "spec") {
    auto spec = SingleArg(node);
    if (!spec) return std::unexpected(spec.error());
    doc.Spec = std::move(*spec);
  } else if (name == "base-url") {
    return ApplyBaseURL(node, doc);
  } else if (name == "action") {
    auto action = ParseAction(node);
    if (!action) return std::unexpected(action.error());
    doc.Actions.push_back(std::move(*action));
  } else if (name == "doc-link") {
    auto link = ParseDocLink(node);
    if (!link) return std::unexpected(link.error());
    doc.DocLinks.push_back(std::move(*link));
  } else if (name == "restrict") {
    auto restriction = ParseRestrict(node);
    if (!restriction) return std::unexpected(restriction.error());
    doc.Restrict.push_back(std::move(*restriction));
  } else if (IsReservedActionKeyword(name)) {
    return Fail(Cat("trelkfile: ", Quote(name),
                    " is reserved for a future version and is not implemented in v1 (fail-closed)"));
  } else {
    return Fail(Cat("trelkfile: unknown node ", Quote(name), " in wrap body (fail-closed)"));
  }
  return {};
}

}  // namespace

Result<Trelkfile> Parse(std::string_view bytes) {
  auto kdl_doc = kdl::Parse(bytes, "<input>");
  if (!kdl_doc) return FailPrefix("trelkfile: parse KDL: ", kdl_doc.error());

  // Only the first `wrap` counts; everything else at the top level is ignored
  // so a policy file can carry notes for other tools beside it.
  const kdl::Node* wrap = FirstWrapNode(*kdl_doc);
  if (!wrap) return Fail("trelkfile: missing top-level `wrap` node");
  if (wrap->args.empty()) return Fail("trelkfile: `wrap` needs a command path, e.g. `wrap ostrel ops forgejo`");

  Trelkfile doc;
  for (const auto& arg : wrap->args) doc.Group.push_back(ValueText(arg));
  for (const auto& child : wrap->children) {
    // Inheritance needs the file system to find the parent; bytes alone cannot
    // honour it, and silently skipping it would drop the parent's denies.
    if (child.name == "inherit")
      return Fail("trelkfile: `inherit` needs file-path resolution; load with trelkfile.ParseFile (fail-closed)");
    if (auto applied = ApplyBodyNode(child, doc); !applied) return std::unexpected(applied.error());
  }
  if (auto valid = Validate(doc); !valid) return std::unexpected(valid.error());
  return doc;
}

}  // namespace ostrel::policy
