/*
 * Finds the policy's `wrap` node and records where its grants, restrictions and actions stand.
 * LocateNodes parses the bytes afresh and checks only the KDL syntax, not the policy rules.
 */
#include "policy/positions.h"

#include "kdl/parser.h"

namespace ostrel::policy {

const kdl::Node* FirstWrapNode(const kdl::Document& doc) {
  for (const auto& node : doc.nodes)
    if (node.name == "wrap") return &node;
  return nullptr;
}

Result<Positions> LocateNodes(std::string_view bytes) {
  auto doc = kdl::Parse(bytes, "<input>");
  if (!doc) return FailPrefix("trelkfile: parse KDL: ", doc.error());
  Positions out;
  const kdl::Node* wrap = FirstWrapNode(*doc);
  // Bytes without a `wrap` give empty lists here, whereas Parse reports an error.
  if (!wrap) return out;
  for (const auto& child : wrap->children) {
    NodePosition at{child.line, child.column};
    const auto& name = child.name;
    // These words must match the ones Parse treats as grants, or the indexes drift apart.
    if (name == "can" || name == "cannot" || name == "never" || name == "override") {
      out.Grants.push_back(at);
    } else if (name == "restrict") {
      out.Restricts.push_back(at);
    } else if (name == "action") {
      out.Actions.push_back(at);
    }
  }
  return out;
}

}  // namespace ostrel::policy
