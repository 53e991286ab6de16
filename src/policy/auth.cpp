// The `auth` node: where a request's credential goes and where it comes from.
// The credential itself is never written in the policy, only its value chain.

#include "policy/auth.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/node_rules.h"
#include "policy/value_chain.h"

namespace ostrel::policy {

namespace {

// Children may come in any order, and a repeated one replaces the earlier value. `prefix` is
// optional and stays empty when absent.
Result<Auth> ParseHeaderTokenAuth(const kdl::Node& node) {
  Auth auth;
  auth.Scheme = "header-token";
  for (const auto& child : node.children) {
    if (child.name == "header") {
      auto header = SingleArg(child);
      if (!header) return FailPrefix("trelkfile: auth header: ", header.error());
      auth.Header = std::move(*header);
    } else if (child.name == "prefix") {
      auto prefix = SingleArg(child);
      if (!prefix) return FailPrefix("trelkfile: auth prefix: ", prefix.error());
      auth.Prefix = std::move(*prefix);
    } else if (child.name == "value") {
      auto chain = ParseValueChain(child);
      if (!chain) return FailPrefix("trelkfile: auth ", chain.error());
      auth.Value = std::move(*chain);
    } else {
      return Fail(Cat("trelkfile: auth: unknown field ", Quote(child.name), " (fail-closed)"));
    }
  }
  // This has to wait until every child is read. Testing the stored text instead of the node's
  // presence also refuses `header ""`, which SingleArg accepts.
  if (auth.Header.empty() || auth.Value.IsZero())
    return Fail("trelkfile: auth header-token requires `header` and `value <provider> \"...\"`");
  return auth;
}

// The scheme fixes Header and Prefix itself, so the block may hold nothing but `value`; a `header`
// or `prefix` child is an error here, though header-token takes both.
Result<Auth> ParseBearerAuth(const kdl::Node& node) {
  Auth auth;
  auth.Scheme = "bearer";
  auth.Header = "Authorization";
  // The trailing space belongs to the prefix: HTTP separates the word Bearer from the token with
  // it.
  auth.Prefix = "Bearer ";
  for (const auto& child : node.children) {
    if (child.name != "value")
      return Fail(Cat("trelkfile: auth bearer: unknown field ", Quote(child.name), " (want value; fail-closed)"));
    auto chain = ParseValueChain(child);
    if (!chain) return FailPrefix("trelkfile: auth bearer ", chain.error());
    auth.Value = std::move(*chain);
  }
  // An empty block runs the loop zero times and leaves the chain empty, which is caught here.
  if (auth.Value.IsZero()) return Fail("trelkfile: auth bearer requires `value <provider> \"...\"`");
  return auth;
}

// The node's single argument is the parameter's name, and its block supplies the value chain. If
// `value` is repeated, the last chain stays.
Result<QueryAuthParam> ParseQueryParam(const kdl::Node& param) {
  auto name = SingleArg(param);
  // A missing name is the likely slip here, so Wrapped adds the right form after the cause.
  if (!name)
    return Wrapped("trelkfile: auth query-param: ", name.error(),
                   " (name it: `param key { value <provider> \"...\" }`)");
  QueryAuthParam out;
  out.Name = std::move(*name);
  for (const auto& child : param.children) {
    if (child.name != "value")
      return Fail(
          Cat("trelkfile: auth query-param ", out.Name, ": unknown field ", Quote(child.name), " (want value)"));
    auto chain = ParseValueChain(child);
    if (!chain) return FailPrefix(Cat("trelkfile: auth query-param ", out.Name, ": "), chain.error());
    out.Value = std::move(*chain);
  }
  // `param key` without a block gets this far with a name but no sources.
  if (out.Value.IsZero())
    return Fail(Cat("trelkfile: auth query-param ", Quote(out.Name), " requires `value <provider> \"...\"`"));
  return out;
}

// Each `param` carries its own chain, appended in file order, so the record's own Header, Prefix
// and Value stay empty for this scheme.
Result<Auth> ParseQueryParamAuth(const kdl::Node& node) {
  Auth auth;
  auth.Scheme = "query-param";
  for (const auto& child : node.children) {
    if (child.name != "param")
      return Fail(Cat("trelkfile: auth query-param: unknown field ", Quote(child.name), " (want param; fail-closed)"));
    auto param = ParseQueryParam(child);
    // ParseQueryParam writes the full `trelkfile: ` prefix itself, so the error is handed on
    // unchanged.
    if (!param) return std::unexpected(param.error());
    auth.Params.push_back(std::move(*param));
  }
  if (auth.Params.empty()) return Fail("trelkfile: auth query-param requires at least one `param`");
  return auth;
}

}  // namespace

// The scheme word picks the parser, which then reads the children of the same node. The match is
// exact, so `Bearer` with a capital is unsupported, and so is a number, which SingleArg turns into
// placeholder text.
Result<Auth> ParseAuth(const kdl::Node& node) {
  auto scheme = SingleArg(node);
  if (!scheme) return FailPrefix("trelkfile: auth: ", scheme.error());
  if (*scheme == "header-token") return ParseHeaderTokenAuth(node);
  if (*scheme == "bearer") return ParseBearerAuth(node);
  if (*scheme == "query-param") return ParseQueryParamAuth(node);
  return Fail(
      Cat("trelkfile: auth scheme ", Quote(*scheme), " unsupported (want header-token | bearer | query-param)"));
}

}  // namespace ostrel::policy
