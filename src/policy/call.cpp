// `call` steps, their `compensate` undo step, and `args` bindings.

#include "policy/call.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/node_rules.h"

namespace ostrel::policy {

namespace {

// Only `args` may stand in the block. Without it Args stays empty, which is accepted; a second
// `args` replaces the first.
Result<Compensation> ParseCompensation(const kdl::Node& node) {
  if (node.args.size() != 2)
    return Fail("compensate needs a verb and a resource, e.g. `compensate delete snapshot { ... }`");
  Compensation comp;
  comp.Verb = ArgText(node, 0);
  comp.Resource = ArgText(node, 1);
  for (const auto& child : node.children) {
    if (child.name != "args")
      return Fail(Cat("compensate: unknown body node ", Quote(child.name), " (want args; fail-closed)"));
    auto args = ParseArgBinds(child, "compensate");
    if (!args) return std::unexpected(args.error());
    comp.Args = std::move(*args);
  }
  return comp;
}

// Each field is assigned, not appended, so the last `args`, `as` or `compensate` of a call is the
// one kept. Errors name the step but not the action, which ParseAction adds.
Status ApplyCallChild(const kdl::Node& child, Call& call) {
  const std::string& name = child.name;
  if (name == "args") {
    auto args = ParseArgBinds(child, "call");
    if (!args) return std::unexpected(args.error());
    call.Args = std::move(*args);
  } else if (name == "as") {
    auto as = SingleArg(child);
    if (!as) return FailPrefix("call as: ", as.error());
    call.As = std::move(*as);
  } else if (name == "compensate") {
    auto comp = ParseCompensation(child);
    if (!comp) return std::unexpected(comp.error());
    call.Compensate = std::move(*comp);
  } else if (IsReservedActionKeyword(name)) {
    return Fail(Cat("call: ", Quote(name), " is reserved for a future version (fail-closed)"));
  } else {
    return Fail(Cat("call: unknown body node ", Quote(name), " (want args | as | compensate; fail-closed)"));
  }
  return {};
}

}  // namespace

// Arguments on the node itself select the positional form: `args "a" "b"` gives two binds with
// empty names, in that order. Otherwise the children are read as named binds. A bare `args` has
// neither and yields an empty list, not an error.
Result<std::vector<ArgBind>> ParseArgBinds(const kdl::Node& args, std::string_view label) {
  std::vector<ArgBind> binds;
  if (!args.args.empty()) {
    if (!args.children.empty())
      return Fail(Cat(label, " args: positional values and named children cannot mix (fail-closed)"));
    for (const auto& value : args.args) binds.push_back({.Name = "", .Value = ValueText(value)});
    return binds;
  }
  // AddNamedArgs appends to what it is given; the fresh list here keeps the result to this one
  // node.
  if (auto added = AddNamedArgs(args, label, binds); !added) return std::unexpected(added.error());
  return binds;
}

// Values written on a poll's or collect's `args` node would bind nothing;
// refusing them beats silently sending a request without those parameters.
Status AddNamedArgs(const kdl::Node& args, std::string_view word, std::vector<ArgBind>& out) {
  if (!args.args.empty())
    return Fail(Cat(word, " args: positional values bind nothing here; name each binding as a child (fail-closed)"));
  for (const auto& child : args.children) {
    // Each child is one binding, its node name the parameter and its single argument the value.
    // Duplicate names are not merged: both are appended in file order.
    auto value = SingleArg(child);
    if (!value) return FailPrefix(Cat(word, " args ", Quote(child.name), ": "), value.error());
    // Binds are appended as they are read, so after an error `out` still holds those before the
    // failing child. ParseArgBinds drops its list in that case.
    out.push_back({.Name = child.name, .Value = std::move(*value)});
  }
  return {};
}

// The count is checked first because ArgText indexes the arguments without a check of its own.
// Children are then applied in order, and the first error ends the call.
Result<Call> ParseCall(const kdl::Node& node) {
  if (node.args.size() != 2) return Fail("call needs a verb and a resource, e.g. `call view issues { ... }`");
  Call call;
  call.Verb = ArgText(node, 0);
  call.Resource = ArgText(node, 1);
  for (const auto& child : node.children)
    if (auto applied = ApplyCallChild(child, call); !applied) return std::unexpected(applied.error());
  return call;
}

}  // namespace ostrel::policy
