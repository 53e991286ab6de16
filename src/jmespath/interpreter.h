// Evaluates a syntax tree against a value.
#pragma once

#include <string_view>

#include "base/error.h"
#include "jmespath/ast.h"
#include "jmespath/budget.h"
#include "jmespath/jmespath.h"
#include "jmespath/ref.h"

namespace ostrel::jmespath {

// A `let` binding; the innermost binding is first, each links to the one it shadows.
struct Binding {
  std::string_view name;
  Ref value;
  const Binding* next = nullptr;
};

class Interpreter {
 public:
  Interpreter(const json::Value& root, const Variables& variables, Budget& budget)
      : root_(root), variables_(variables), budget_(budget) {}

  Result<Ref> Eval(const Node& node, const Ref& current, const Binding* scope) const;

  // What a list or filter projection (`node`) adds to its result `out` for
  // one element of the list it walks.
  Status ProjectElement(const Node& node, Ref element, json::Array& out, const Binding* scope) const;

  // The search's budget; the functions charge it too.
  Budget& budget() const { return budget_; }

 private:
  // Eval for a result that goes into a new list or object: values built by the
  // expression itself are made in place instead of behind a shared handle.
  Result<json::Value> EvalValue(const Node& node, const Ref& current, const Binding* scope) const;
  Result<json::Array> BuildList(const Node& node, const Ref& current, const Binding* scope) const;
  Result<json::Object> BuildHash(const Node& node, const Ref& current, const Binding* scope) const;

  Result<Ref> Subexpr(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Index(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> ListProjection(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> ObjectProjection(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> FilterProjection(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Compare(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Arithmetic(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Unary(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> MultiList(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> MultiHash(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Function(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Let(const Node& node, const Ref& current, const Binding* scope) const;
  Result<Ref> Variable(const Node& node, const Binding* scope) const;

  // Adds `value` to a list being built, charging its slot.
  Status Push(json::Array& out, json::Value&& value) const {
    if (auto ok = budget_.ChargeElement(); !ok) return ok;
    out.push_back(std::move(value));
    return {};
  }

  Ref root_;
  const Variables& variables_;
  Budget& budget_;
};

}  // namespace ostrel::jmespath
