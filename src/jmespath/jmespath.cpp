/*
 * Compiles JMESPath text into a shared syntax tree and runs it over JSON data, whole or one list
 * element at a time. A whole search makes its own budget and interpreter and turns the resulting
 * Ref into a json::Value before both go away. The stepwise search keeps them in a State between
 * calls: Of accepts or refuses the expression, Add projects one element, and Finish sends the
 * collected list through the remaining pipes.
 */
#include "jmespath/jmespath.h"

#include <vector>

#include "jmespath/ast.h"
#include "jmespath/budget.h"
#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace ostrel::jmespath {

Result<Expression> Expression::Compile(std::string_view text) {
  auto root = Parse(text);
  if (!root) return std::unexpected(root.error());
  return Expression(std::string(text), std::shared_ptr<const Node>(std::move(*root)));
}

// Widened to 64 bits before the shift from MB to bytes: 4096 MB is 2^32 bytes, past what 32 bits
// hold.
uint64_t DefaultBudgetBytes() { return uint64_t{OSTREL_QUERY_BUDGET_MB} << 20; }
uint64_t DefaultBudgetDataTimes() { return OSTREL_QUERY_BUDGET_DATA_TIMES; }

bool IsBudgetExceeded(const ostrel::Error& error) { return error.As<BudgetExceeded>() != nullptr; }

Result<json::Value> Expression::Search(const json::Value& data, const Variables& vars,
                                       const SearchOptions& options) const {
  Budget budget(options.budget_bytes, options.budget_data_times, data);
  Interpreter interpreter(data, vars, budget);
  auto result = interpreter.Eval(*root_, Ref(data), nullptr);
  if (!result) return std::unexpected(result.error());
  // Not charged: the result was either built by the search, and paid for
  // already, or is a part of the searched data, the variables or the
  // expression, which the caller holds anyway.
  return std::move(*result).Take();
}

namespace {

bool NamesTheData(const Node& node) {
  if (node.type == NodeType::Root) return true;
  for (const auto& kid : node.kids) {
    if (NamesTheData(*kid)) return true;
  }
  return false;
}

const json::Value& NoData() {
  static const json::Value null;
  return null;
}

}  // namespace

// The interpreter holds references to variables and budget, so both are declared before it and a
// State must stay where it was made; ElementSearch moves just the pointer to it.
struct ElementSearch::State {
  // The factor 0 keeps the bound at the allowance. No variables are passed in, so a name has to be
  // bound by a `let`.
  State(std::shared_ptr<const Node> root, const Node& projection, std::vector<const Node*> pipes, uint64_t allowance)
      : root(std::move(root)),
        projection(projection),
        pipes(std::move(pipes)),
        budget(allowance, 0, NoData()),
        interpreter(NoData(), variables, budget) {}

  std::shared_ptr<const Node> root;  // keeps the nodes below alive
  const Node& projection;
  std::vector<const Node*> pipes;  // applied to the projected list, innermost first
  Variables variables;
  Budget budget;
  Interpreter interpreter;
  json::Array out;
};

std::optional<ElementSearch> ElementSearch::Of(const Expression& expression, const SearchOptions& options) {
  const Node* at = expression.root_.get();
  if (at == nullptr || NamesTheData(*at)) return std::nullopt;
  std::vector<const Node*> pipes;
  // For `[*].a | [0] | b` the outer pipe is met first: b goes in, then [0] in front of it, which
  // leaves the pipes in running order.
  while (at->type == NodeType::Pipe) {
    pipes.insert(pipes.begin(), &at->kid(1));
    at = &at->kid(0);
  }
  const bool projects = at->type == NodeType::FilterProjection || at->type == NodeType::ListProjection;
  // The projection must walk the searched list itself: `[*].a` passes, while `foo[*].a`, `[0:2]`
  // and `[]` have a field, a slice or a flatten as kid 0.
  if (!projects || at->kid(0).type != NodeType::Identity) return std::nullopt;
  return ElementSearch(std::make_unique<State>(expression.root_, *at, std::move(pipes), options.budget_bytes));
}

ElementSearch::ElementSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, as unique_ptr needs to delete it. A moved-from object
// has no state left to add to or finish.
ElementSearch::ElementSearch(ElementSearch&&) noexcept = default;
ElementSearch& ElementSearch::operator=(ElementSearch&&) noexcept = default;
ElementSearch::~ElementSearch() = default;

// As Search meets the elements of the searched data: borrowed, so that what
// it keeps of them is copied and charged alike.
Status ElementSearch::Add(const json::Value& element) {
  return state_->interpreter.ProjectElement(state_->projection, Ref(element), state_->out, nullptr);
}

// Moves the list out, so call it once, after the last Add. Without pipes the list itself is the
// result, [] if no element added anything.
Result<json::Value> ElementSearch::Finish() {
  Ref result = Ref::Own(json::Value(std::move(state_->out)));
  for (const Node* pipe : state_->pipes) {
    auto next = state_->interpreter.Eval(*pipe, result, nullptr);
    if (!next) return std::unexpected(next.error());
    result = std::move(*next);
  }
  return std::move(result).Take();
}

Result<json::Value> Search(std::string_view expression, const json::Value& data, const Variables& vars,
                           const SearchOptions& options) {
  auto compiled = Expression::Compile(expression);
  if (!compiled) return std::unexpected(compiled.error());
  return compiled->Search(data, vars, options);
}

bool IsTruthy(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return false;
    case json::Kind::Bool: return value.as_bool();
    case json::Kind::Number: return true;
    case json::Kind::String: return !value.as_string().empty();
    case json::Kind::Array: return !value.as_array().empty();
    case json::Kind::Object: return !value.as_object().empty();
  }
  return false;
}

}  // namespace ostrel::jmespath
