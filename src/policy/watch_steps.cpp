// `poll`, `canary` and `collect`: steps made of one request plus a few
// single-value settings, most of them required so no loop runs unbounded.

#include "policy/watch_steps.h"

#include <span>

#include "base/quote.h"
#include "base/str_cat.h"
#include "policy/call.h"
#include "policy/node_rules.h"

namespace ostrel::policy {

namespace {

template <class Step>
struct Field {
  std::string_view name;
  std::string Step::*member;
};

template <class Step>
struct Requirement {
  std::string Step::*member;
  std::string_view message;
};

// The grammar of one step kind; everything that differs between the three.
template <class Step>
struct StepGrammar {
  std::string_view word;
  std::string_view needs_verb_message;
  // poll and collect take named `args` children that add up; canary takes the
  // call form (positional or named, a later `args` replaces).
  bool args_add_up;
  std::span<const Field<Step>> fields;
  std::string_view field_error_suffix;
  std::string_view reserved_tail;  // after "<word>: <quoted name>"
  std::string_view unknown_tail;   // after "<word>: unknown body node <quoted name>"
  std::span<const Requirement<Step>> required;
};

template <class Step>
Status ApplyStepChild(const kdl::Node& child, const StepGrammar<Step>& grammar, Step& step) {
  const std::string& name = child.name;
  if (name == "args") {
    if (grammar.args_add_up) return AddNamedArgs(child, grammar.word, step.Args);
    auto args = ParseArgBinds(child, grammar.word);
    if (!args) return std::unexpected(args.error());
    step.Args = std::move(*args);
    return {};
  }
  for (const auto& field : grammar.fields) {
    if (field.name != name) continue;
    auto text = SingleArg(child);
    if (!text) return Wrapped(Cat(grammar.word, " ", name, ": "), text.error(), grammar.field_error_suffix);
    step.*field.member = std::move(*text);
    return {};
  }
  if (IsReservedActionKeyword(name)) return Fail(Cat(grammar.word, ": ", Quote(name), grammar.reserved_tail));
  return Fail(Cat(grammar.word, ": unknown body node ", Quote(name), grammar.unknown_tail));
}

template <class Step>
Result<Step> ParseStep(const kdl::Node& node, const StepGrammar<Step>& grammar) {
  if (node.args.size() != 2) return Fail(std::string(grammar.needs_verb_message));
  Step step;
  step.Verb = ArgText(node, 0);
  step.Resource = ArgText(node, 1);
  for (const auto& child : node.children)
    if (auto applied = ApplyStepChild(child, grammar, step); !applied) return std::unexpected(applied.error());
  for (const auto& req : grammar.required)
    if ((step.*req.member).empty()) return Fail(std::string(req.message));
  return step;
}

constexpr Field<Poll> kPollFields[] = {
    {"until", &Poll::Until}, {"every", &Poll::Every}, {"timeout", &Poll::Timeout}, {"as", &Poll::As}};
constexpr Requirement<Poll> kPollRequired[] = {
    {&Poll::Until, "poll: `until` is required (the JMESPath that ends the loop)"},
    {&Poll::Every, "poll: `every` is required (no unbounded poll exists in the grammar)"},
    {&Poll::Timeout, "poll: `timeout` is required (no unbounded poll exists in the grammar)"},
    {&Poll::As, "poll: `as` is required (the binding name for the final response)"},
};
constexpr StepGrammar<Poll> kPoll{
    .word = "poll",
    .needs_verb_message = "poll needs a verb and a resource, e.g. `poll list tasks { ... }`",
    .args_add_up = true,
    .fields = kPollFields,
    .field_error_suffix = " (durations quote: `every \"10s\"`)",
    .reserved_tail = " is reserved for a future version, not implemented in v1 (fail-closed)",
    .unknown_tail = " (want args | until | every | timeout | as; fail-closed)",
    .required = kPollRequired,
};

constexpr Field<Canary> kCanaryFields[] = {{"every", &Canary::Every},
                                           {"window", &Canary::Window},
                                           {"degraded-when", &Canary::DegradedWhen},
                                           {"healthy-when", &Canary::HealthyWhen},
                                           {"as", &Canary::As}};
constexpr Requirement<Canary> kCanaryRequired[] = {
    {&Canary::Every, "canary: `every` is required (the sample interval)"},
    {&Canary::Window, "canary: `window` is required (no unbounded watch exists in the grammar)"},
    {&Canary::DegradedWhen, "canary: `degraded-when` is required (the JMESPath that triggers rollback)"},
    {&Canary::As, "canary: `as` is required (the binding name for each sampled response)"},
};
constexpr StepGrammar<Canary> kCanary{
    .word = "canary",
    .needs_verb_message = "canary needs a verb and a resource, e.g. `canary get health { ... }`",
    .args_add_up = false,
    .fields = kCanaryFields,
    .field_error_suffix = " (durations quote: `every \"5s\"`)",
    .reserved_tail = " is reserved for a future version (fail-closed)",
    .unknown_tail = " (want args | every | window | degraded-when | healthy-when | as; fail-closed)",
    .required = kCanaryRequired,
};

constexpr Field<Collect> kCollectFields[] = {{"page-param", &Collect::PageParam},
                                             {"limit-param", &Collect::LimitParam},
                                             {"limit", &Collect::Limit},
                                             {"default-limit", &Collect::DefaultLimit},
                                             {"as", &Collect::As},
                                             {"cache", &Collect::Cache}};
constexpr Requirement<Collect> kCollectRequired[] = {
    {&Collect::PageParam, "collect: `page-param` is required"},
    {&Collect::LimitParam, "collect: `limit-param` is required"},
    {&Collect::DefaultLimit, "collect: `default-limit` is required"},
    {&Collect::As, "collect: `as` is required (the binding name for the accumulated array)"},
};
constexpr StepGrammar<Collect> kCollect{
    .word = "collect",
    .needs_verb_message = "collect needs a verb and a resource, e.g. `collect list issues { ... }`",
    .args_add_up = true,
    .fields = kCollectFields,
    .field_error_suffix = "",
    .reserved_tail = " is reserved for a future version (fail-closed)",
    .unknown_tail = " (want args | page-param | limit-param | limit | default-limit | as | cache; fail-closed)",
    .required = kCollectRequired,
};

}  // namespace

Result<Poll> ParsePoll(const kdl::Node& node) { return ParseStep(node, kPoll); }
Result<Canary> ParseCanary(const kdl::Node& node) { return ParseStep(node, kCanary); }
Result<Collect> ParseCollect(const kdl::Node& node) { return ParseStep(node, kCollect); }

}  // namespace ostrel::policy
