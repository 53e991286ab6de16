// The `action` node: a composite verb made of calls, a poll or a collect.

#include "policy/action.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/call.h"
#include "policy/input.h"
#include "policy/node_rules.h"
#include "policy/watch_steps.h"

namespace ostrel::policy {

namespace {

// The argument count picks the form. One argument becomes Name and leaves MountVerb and
// MountResource empty; two fill both mount fields, so `action view issue` also gets the Name
// `view-issue`. No arguments, or three and more, fail with the count in the message.
Result<Action> ActionHeader(const kdl::Node& node) {
  Action action;
  if (node.args.size() == 1) {
    action.Name = ArgText(node, 0);
  } else if (node.args.size() == 2) {
    action.MountVerb = ArgText(node, 0);
    action.MountResource = ArgText(node, 1);
    // Both halves must have text before they are joined, since an empty one would give a Name such
    // as `-issue`.
    if (action.MountVerb.empty() || action.MountResource.empty())
      return Fail("trelkfile: action: mount form needs a non-empty verb and resource (`action view issue { ... }`)");
    action.Name = action.MountVerb + "-" + action.MountResource;
  } else {
    return Fail(
        Cat("trelkfile: action: name it `action ci-watch { ... }` or mount it `action view issue { ... }` (got ",
            node.args.size(), " header arg(s))"));
  }
  return action;
}

// Sets a step that an action may hold once; the count is checked before the
// block is read so a duplicate is reported even when the block itself is bad.
template <class Step, class Parser>
Status SetOnce(std::optional<Step>& slot, const kdl::Node& node, std::string_view word, Parser parse) {
  // The filled slot is itself the record that the step was seen, so no separate counter is kept.
  if (slot) return Fail(Cat("v1 allows exactly one `", word, "` per action"));
  auto step = parse(node);
  if (!step) return std::unexpected(step.error());
  // The slot is written only after a successful parse, so a failed step leaves it empty.
  slot = std::move(*step);
  return {};
}

// Calls pile up in file order, while poll, canary and collect go through SetOnce and fail on their
// second appearance. Which steps may stand together is left to CheckActionShape, because a sibling
// may still follow.
Status ApplyActionStep(const kdl::Node& child, Action& action) {
  const std::string& name = child.name;
  if (name == "call") {
    auto call = ParseCall(child);
    if (!call) return std::unexpected(call.error());
    action.Calls.push_back(std::move(*call));
    return {};
  }
  if (name == "poll") return SetOnce(action.Poll, child, "poll", ParsePoll);
  if (name == "canary") return SetOnce(action.Canary, child, "canary", ParseCanary);
  if (name == "collect") return SetOnce(action.Collect, child, "collect", ParseCollect);
  // Reserved and unknown words both fail; the split only lets the message tell them apart.
  if (IsReservedActionKeyword(name))
    return Fail(Cat(Quote(name), " is reserved for a future version, not implemented in v1 (fail-closed)"));
  return Fail(Cat("unknown body node ", Quote(name), " (fail-closed)"));
}

Status ApplyActionChild(const kdl::Node& child, Action& action) {
  if (child.name == "describe") {
    auto text = SingleArg(child);
    if (!text) return std::unexpected(text.error());
    action.Describe = std::move(*text);
  } else if (child.name == "fail-when") {
    auto text = SingleArg(child);
    if (!text) return FailPrefix("fail-when: ", text.error());
    action.FailWhen = std::move(*text);
  } else if (child.name == "input") {
    auto input = ParseInput(child);
    if (!input) return std::unexpected(input.error());
    action.Inputs.push_back(std::move(*input));
  } else {
    // Every name not handled above goes on to ApplyActionStep, which refuses those it doesn't
    // know, so nothing is skipped silently.
    return ApplyActionStep(child, action);
  }
  return {};
}

// One kind of work per action; a canary only guards calls it can roll back.
Status CheckActionShape(const Action& action) {
  // Calls count as one kind however many there are: three calls alone give 1, while one poll
  // beside two calls gives 2 and is refused.
  int kinds = (action.Poll ? 1 : 0) + (action.Collect ? 1 : 0) + (action.Calls.empty() ? 0 : 1);
  if (kinds == 0)
    return Fail(
        Cat("trelkfile: action ", Quote(action.Name), ": needs a `poll`, `collect`, or at least one `call` step"));
  if (kinds > 1)
    return Fail(
        Cat("trelkfile: action ", Quote(action.Name), ": `poll`, `collect`, and `call` are mutually exclusive"));
  // Exactly one kind is left here, so empty Calls means the canary stands beside a poll or a
  // collect.
  if (action.Canary && action.Calls.empty())
    return Fail(Cat("trelkfile: action ", Quote(action.Name),
                    ": `canary` needs at least one `call` step to guard (it rolls back the executed compensations on "
                    "degradation)"));
  return {};
}

}  // namespace

// The header is read first because errors from the body quote the action's Name. The shape is
// checked after the last child, as steps may come in any order.
Result<Action> ParseAction(const kdl::Node& node) {
  auto action = ActionHeader(node);
  if (!action) return action;
  for (const auto& child : node.children) {
    if (auto applied = ApplyActionChild(child, *action); !applied)
      return FailPrefix(Cat("trelkfile: action ", Quote(action->Name), ": "), applied.error());
  }
  // CheckActionShape already puts the action's name in its messages, so its error passes on
  // without a second prefix.
  if (auto shaped = CheckActionShape(*action); !shaped) return std::unexpected(shaped.error());
  return action;
}

}  // namespace ostrel::policy
