// The `value` node (credential and base-URL sources) and the `base-url` header.

#include "policy/value_chain.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/node_rules.h"

namespace ostrel::policy {

namespace {

Result<ValueChain> InlineChain(const kdl::Node& value) {
  if (value.args.size() != 2)
    return Fail(Cat("value needs a provider and an address, e.g. `value ssm \"/forgejo/api-token\"` (got ",
                    value.args.size(), " arg(s))"));
  ValueSource source{ArgText(value, 0), ArgText(value, 1)};
  if (source.Provider.empty() || source.Address.empty()) return Fail("value needs a non-empty provider and address");
  return ValueChain{{std::move(source)}};
}

Result<ValueSource> SourceFromChild(const kdl::Node& child) {
  if (child.args.size() != 1)
    return Fail(Cat("value source ", Quote(child.name), " needs an address, e.g. `", child.name,
                    " \"/forgejo/api-token\"` (got ", child.args.size(), " arg(s))"));
  if (!child.children.empty() || !child.props.empty())
    return Fail(Cat("value source ", Quote(child.name),
                    " takes a single address argument, no children or properties (fail-closed)"));
  ValueSource source{child.name, ArgText(child, 0)};
  if (source.Provider.empty() || source.Address.empty())
    return Fail("value source needs a non-empty provider and address");
  return source;
}

Result<ValueChain> FallbackChain(const kdl::Node& value) {
  if (!value.args.empty())
    return Fail(
        "value takes either an inline `value <provider> \"<address>\"` or a `{ ... }` fallback block, not both "
        "(fail-closed)");
  if (value.children.empty())
    return Fail("value block is empty; list at least one `<provider> \"<address>\"` fallback source");
  ValueChain chain;
  for (const auto& child : value.children) {
    auto source = SourceFromChild(child);
    if (!source) return std::unexpected(source.error());
    chain.Sources.push_back(std::move(*source));
  }
  return chain;
}

}  // namespace

Result<ValueChain> ParseValueChain(const kdl::Node& value) {
  // Even `value { }` is the block form: an empty block is a mistake to report,
  // not an invitation to read the arguments instead.
  return value.has_children_block ? FallbackChain(value) : InlineChain(value);
}

Status ApplyBaseURL(const kdl::Node& node, Trelkfile& doc) {
  if (node.children.empty()) {
    auto url = SingleArg(node);
    if (!url) return std::unexpected(url.error());
    doc.BaseURL = std::move(*url);
    return {};
  }
  for (const auto& child : node.children) {
    if (child.name != "value")
      return Fail(Cat("trelkfile: base-url: unknown field ", Quote(child.name), " (want value; fail-closed)"));
    auto chain = ParseValueChain(child);
    if (!chain) return FailPrefix("trelkfile: base-url: ", chain.error());
    doc.BaseURLValue = std::move(*chain);
  }
  return {};
}

}  // namespace ostrel::policy
