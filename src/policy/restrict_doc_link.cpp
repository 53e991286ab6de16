// `restrict` (argument scope globs) and `doc-link` (reference links).

#include "policy/restrict_doc_link.h"

#include "policy/node_rules.h"

namespace ostrel::policy {

// The shortest valid form has three arguments: parameter, the word `matches` and one glob. The
// count is tested first so that reading argument 1 stays in range.
Result<Restriction> ParseRestrict(const kdl::Node& node) {
  if (node.args.size() <= 2 || ArgText(node, 1) != "matches")
    return Fail("trelkfile: restrict needs `restrict <param> matches \"<glob>\"...`");
  Restriction restriction;
  restriction.Param = ArgText(node, 0);
  // Globs start at index 2, after the parameter and `matches`, and keep their order.
  for (size_t i = 2; i < node.args.size(); ++i) restriction.Globs.push_back(ArgText(node, i));
  return restriction;
}

Result<DocLink> ParseDocLink(const kdl::Node& node) {
  if (!node.children.empty()) return Fail("trelkfile: `doc-link` takes positional args, not a block (fail-closed)");
  if (node.args.empty() || ArgText(node, 0).empty())
    return Fail("trelkfile: `doc-link` needs a target, e.g. `doc-link \"ostrel-kdl.md\" \"ostrel-kdl.md\"`");
  if (node.args.size() > 3)
    return Fail("trelkfile: `doc-link` takes at most href, text, and description (fail-closed)");
  DocLink link;
  link.Href = ArgText(node, 0);
  link.Text = node.args.size() > 1 ? ArgText(node, 1) : "";
  // An omitted text and an explicit empty one both fall back to the target, so Text is never
  // empty.
  if (link.Text.empty()) link.Text = link.Href;
  if (node.args.size() > 2) link.Desc = ArgText(node, 2);
  return link;
}

}  // namespace ostrel::policy
