#include "jmespath/interpreter.h"

#include <cmath>
#include <string>
#include <vector>

#include "jmespath/errors.h"
#include "jmespath/functions.h"
#include "jmespath/try.h"
#include "jmespath/utf8.h"

namespace ostrel::jmespath {

namespace {

const Ref& NullRef() {
  static const Ref null;
  return null;
}

// Measured first, so that the budget is charged before the text is made.
Result<std::string> SliceString(const std::string& text, const SliceSpec& spec, Budget& budget) {
  std::vector<size_t> offsets = utf8::Offsets(text);
  size_t bytes = 0;
  (void)ForEachSliceIndex(offsets.size() - 1, spec, [&](size_t i) -> Status {
    bytes += offsets[i + 1] - offsets[i];
    return {};
  });
  if (auto ok = budget.Charge(bytes); !ok) return std::unexpected(ok.error());
  std::string out;
  out.reserve(bytes);
  (void)ForEachSliceIndex(offsets.size() - 1, spec, [&](size_t i) -> Status {
    out.append(text, offsets[i], offsets[i + 1] - offsets[i]);
    return {};
  });
  return out;
}

std::string_view ArithSymbol(ArithOp op) {
  switch (op) {
    case ArithOp::Add: return "+";
    case ArithOp::Sub: return "-";
    case ArithOp::Mul: return "*";
    case ArithOp::Div: return "/";
    case ArithOp::IntDiv: return "//";
    case ArithOp::Mod: return "%";
  }
  return "?";
}

std::unexpected<Error> NotFinite(std::string_view what) {
  return Fail(ErrorKind::InvalidValue, std::string(what) + " is not a finite number");
}

Result<Ref> Number(double value, std::string_view what) {
  if (!std::isfinite(value)) return NotFinite(what);
  return Ref::Own(json::Value(value));
}

}  // namespace

Result<Ref> Applier::operator()(const Node& expr, const Ref& value) const {
  return interpreter_.Eval(expr, value, scope_);
}

Budget& Applier::budget() const { return interpreter_.budget(); }

Result<Ref> Interpreter::Eval(const Node& node, const Ref& current, const Binding* scope) const {
  switch (node.type) {
    case NodeType::Identity: return current;
    case NodeType::Root: return root_;
    case NodeType::Field:
      if (current->is_object()) {
        if (const json::Value* member = current->as_object().Find(node.name)) return current.Part(*member);
      }
      return NullRef();
    case NodeType::Variable: return Variable(node, scope);
    case NodeType::Literal: return Ref(node.literal);
    case NodeType::ExprRef:
      return Fail(ErrorKind::InvalidType, "an expression reference (&...) can only be passed to a function");
    case NodeType::Subexpr: return Subexpr(node, current, scope);
    case NodeType::Index: return Index(node, current, scope);
    case NodeType::ListProjection: return ListProjection(node, current, scope);
    case NodeType::ObjectProjection: return ObjectProjection(node, current, scope);
    case NodeType::FilterProjection: return FilterProjection(node, current, scope);
    // The parser makes these only as the left side of a list projection,
    // which applies them while it visits.
    case NodeType::Slice:
    case NodeType::Flatten: break;
    case NodeType::Pipe: {
      JP_TRY(left, Eval(node.kid(0), current, scope));
      return Eval(node.kid(1), left, scope);
    }
    case NodeType::Or: {
      JP_TRY(left, Eval(node.kid(0), current, scope));
      if (IsTruthy(*left)) return left;
      return Eval(node.kid(1), current, scope);
    }
    case NodeType::And: {
      JP_TRY(left, Eval(node.kid(0), current, scope));
      if (!IsTruthy(*left)) return left;
      return Eval(node.kid(1), current, scope);
    }
    case NodeType::Not: {
      JP_TRY(operand, Eval(node.kid(0), current, scope));
      return Ref::Bool(!IsTruthy(*operand));
    }
    case NodeType::Compare: return Compare(node, current, scope);
    case NodeType::Arithmetic: return Arithmetic(node, current, scope);
    case NodeType::Negate:
    case NodeType::UnaryPlus: return Unary(node, current, scope);
    case NodeType::MultiList: return MultiList(node, current, scope);
    case NodeType::MultiHash: return MultiHash(node, current, scope);
    case NodeType::Function: return Function(node, current, scope);
    case NodeType::Ternary: {
      JP_TRY(condition, Eval(node.kid(0), current, scope));
      return Eval(node.kid(IsTruthy(*condition) ? 1 : 2), current, scope);
    }
    case NodeType::Let: return Let(node, current, scope);
  }
  return NullRef();
}

Result<Ref> Interpreter::Subexpr(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(left, Eval(node.kid(0), current, scope));
  if (left->is_null()) return left;
  return Eval(node.kid(1), left, scope);
}

Result<Ref> Interpreter::Index(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(left, Eval(node.kid(0), current, scope));
  if (!left->is_array()) return NullRef();
  const json::Array& array = left->as_array();
  int64_t size = static_cast<int64_t>(array.size());
  int64_t at = node.index < 0 ? node.index + size : node.index;
  if (at < 0 || at >= size) return NullRef();
  return left.Part(array[static_cast<size_t>(at)]);
}

Status Interpreter::ProjectElement(const Node& node, Ref element, json::Array& out, const Binding* scope) const {
  const Node& rhs = node.kid(1);
  if (node.type == NodeType::FilterProjection) {
    JP_TRY(keep, Eval(node.kid(2), element, scope));
    if (!IsTruthy(*keep)) return {};
  } else if (rhs.type == NodeType::Identity) {
    if (element->is_null()) return {};
    auto taken = budget_.Take(std::move(element));
    if (!taken) return std::unexpected(taken.error());
    return Push(out, std::move(*taken));
  }
  JP_TRY(result, EvalValue(rhs, element, scope));
  if (result.is_null()) return {};
  return Push(out, std::move(result));
}

// The left side is walked in place: a slice or a flatten on the left is
// applied while visiting instead of being built as a list first.
Result<Ref> Interpreter::ListProjection(const Node& node, const Ref& current, const Binding* scope) const {
  const Node& left = node.kid(0);
  const Node& rhs = node.kid(1);
  json::Array out;
  auto visit = [&](Ref element) -> Status { return ProjectElement(node, std::move(element), out, scope); };
  // Moves the elements of a list that no one else holds instead of copying them.
  auto visit_all = [&](const Ref& base, auto&& on_element) -> Status {
    if (json::Value* mine = base.MutableIfUnique()) {
      for (json::Value& element : mine->as_array()) {
        if (auto status = on_element(Ref::Own(std::move(element))); !status) return status;
      }
      return {};
    }
    for (const json::Value& element : base->as_array()) {
      if (auto status = on_element(base.Part(element)); !status) return status;
    }
    return {};
  };

  if (left.type == NodeType::Slice) {
    JP_TRY(base, Eval(left.kid(0), current, scope));
    // A sliced string is a string, and the right side applies to it whole.
    if (base->is_string()) {
      JP_TRY(sliced, SliceString(base->as_string(), left.slice, budget_));
      return Eval(rhs, Ref::Own(json::Value(std::move(sliced))), scope);
    }
    if (!base->is_array()) return NullRef();
    const json::Array& array = base->as_array();
    auto status = ForEachSliceIndex(array.size(), left.slice, [&](size_t i) { return visit(base.Part(array[i])); });
    if (!status) return std::unexpected(status.error());
  } else if (left.type == NodeType::Flatten) {
    JP_TRY(base, Eval(left.kid(0), current, scope));
    if (!base->is_array()) return NullRef();
    out.reserve(base->as_array().size());
    auto status = visit_all(base, [&](Ref element) -> Status {
      if (!element->is_array()) return visit(std::move(element));
      return visit_all(element, visit);
    });
    if (!status) return std::unexpected(status.error());
  } else {
    JP_TRY(base, Eval(left, current, scope));
    if (!base->is_array()) return NullRef();
    out.reserve(base->as_array().size());
    if (auto status = visit_all(base, visit); !status) return std::unexpected(status.error());
  }
  return Ref::Own(json::Value(std::move(out)));
}

Result<Ref> Interpreter::ObjectProjection(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(base, Eval(node.kid(0), current, scope));
  if (!base->is_object()) return NullRef();
  json::Array out;
  out.reserve(base->as_object().size());
  for (const auto& member : base->as_object()) {
    JP_TRY(result, EvalValue(node.kid(1), base.Part(member.second), scope));
    if (result.is_null()) continue;
    if (auto ok = Push(out, std::move(result)); !ok) return std::unexpected(ok.error());
  }
  return Ref::Own(json::Value(std::move(out)));
}

Result<Ref> Interpreter::FilterProjection(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(base, Eval(node.kid(0), current, scope));
  if (!base->is_array()) return NullRef();
  json::Array out;
  for (const json::Value& value : base->as_array()) {
    if (auto ok = ProjectElement(node, base.Part(value), out, scope); !ok) return std::unexpected(ok.error());
  }
  return Ref::Own(json::Value(std::move(out)));
}

Result<Ref> Interpreter::Compare(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(left, Eval(node.kid(0), current, scope));
  JP_TRY(right, Eval(node.kid(1), current, scope));
  switch (node.comparator) {
    case Comparator::Eq: return Ref::Bool(*left == *right);
    case Comparator::Ne: return Ref::Bool(!(*left == *right));
    default: break;
  }
  // Ordering is defined for numbers only; anything else compares to null.
  if (!left->is_number() || !right->is_number()) return NullRef();
  double a = left->as_number();
  double b = right->as_number();
  switch (node.comparator) {
    case Comparator::Lt: return Ref::Bool(a < b);
    case Comparator::Le: return Ref::Bool(a <= b);
    case Comparator::Gt: return Ref::Bool(a > b);
    case Comparator::Ge: return Ref::Bool(a >= b);
    default: return NullRef();
  }
}

Result<Ref> Interpreter::Arithmetic(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(left, Eval(node.kid(0), current, scope));
  JP_TRY(right, Eval(node.kid(1), current, scope));
  std::string_view symbol = ArithSymbol(node.arith);
  if (!left->is_number() || !right->is_number()) {
    return Fail(ErrorKind::InvalidType, "operator " + std::string(symbol) + " needs two numbers, got " +
                                            std::string(json::KindName(left->kind())) + " and " +
                                            std::string(json::KindName(right->kind())));
  }
  double a = left->as_number();
  double b = right->as_number();
  std::string what = "the result of " + std::string(symbol);
  switch (node.arith) {
    case ArithOp::Add: return Number(a + b, what);
    case ArithOp::Sub: return Number(a - b, what);
    case ArithOp::Mul: return Number(a * b, what);
    case ArithOp::Div: return Number(a / b, what);
    case ArithOp::IntDiv: return Number(std::floor(a / b), what);
    case ArithOp::Mod: {
      // The remainder takes the sign of the divisor, so that
      // a == (a // b) * b + a % b holds.
      double r = std::fmod(a, b);
      if (r != 0 && ((r < 0) != (b < 0))) r += b;
      return Number(r, what);
    }
  }
  return NullRef();
}

Result<Ref> Interpreter::Unary(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(operand, Eval(node.kid(0), current, scope));
  bool negate = node.type == NodeType::Negate;
  if (!operand->is_number()) {
    return Fail(ErrorKind::InvalidType, std::string("unary ") + (negate ? "-" : "+") + " needs a number, got " +
                                            std::string(json::KindName(operand->kind())));
  }
  if (!negate) return operand;
  return Ref::Own(json::Value(-operand->as_number()));
}

Result<json::Value> Interpreter::EvalValue(const Node& node, const Ref& current, const Binding* scope) const {
  if (node.type == NodeType::MultiList) {
    JP_TRY(list, BuildList(node, current, scope));
    return json::Value(std::move(list));
  }
  if (node.type == NodeType::MultiHash) {
    JP_TRY(hash, BuildHash(node, current, scope));
    return json::Value(std::move(hash));
  }
  JP_TRY(result, Eval(node, current, scope));
  return budget_.Take(std::move(result));
}

// Lists and objects written in the expression are paid for whole, before
// their values are evaluated: the slots are taken at once.
Result<json::Array> Interpreter::BuildList(const Node& node, const Ref& current, const Binding* scope) const {
  if (auto ok = budget_.Charge(node.kids.size() * kElementBytes); !ok) return std::unexpected(ok.error());
  json::Array out;
  out.reserve(node.kids.size());
  for (const auto& kid : node.kids) {
    JP_TRY(item, EvalValue(*kid, current, scope));
    out.push_back(std::move(item));
  }
  return out;
}

Result<json::Object> Interpreter::BuildHash(const Node& node, const Ref& current, const Binding* scope) const {
  uint64_t bytes = node.kids.size() * kMemberBytes;
  for (const std::string& key : node.keys) bytes += key.size();
  if (auto ok = budget_.Charge(bytes); !ok) return std::unexpected(ok.error());
  json::Object out;
  out.reserve(node.kids.size());
  for (size_t i = 0; i < node.kids.size(); ++i) {
    JP_TRY(value, EvalValue(node.kid(i), current, scope));
    out.Append(node.keys[i], std::move(value));
  }
  return out;
}

Result<Ref> Interpreter::MultiList(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(list, BuildList(node, current, scope));
  return Ref::Own(json::Value(std::move(list)));
}

Result<Ref> Interpreter::MultiHash(const Node& node, const Ref& current, const Binding* scope) const {
  JP_TRY(hash, BuildHash(node, current, scope));
  return Ref::Own(json::Value(std::move(hash)));
}

Result<Ref> Interpreter::Function(const Node& node, const Ref& current, const Binding* scope) const {
  std::vector<Arg> args;
  args.reserve(node.kids.size());
  for (const auto& kid : node.kids) {
    if (kid->type == NodeType::ExprRef) {
      args.push_back(Arg{Ref(), &kid->kid(0)});
      continue;
    }
    JP_TRY(value, Eval(*kid, current, scope));
    args.push_back(Arg{std::move(value), nullptr});
  }
  if (auto status = CheckTypes(*node.builtin, args); !status) return std::unexpected(status.error());
  return node.builtin->fn(args, Applier(*this, scope));
}

Result<Ref> Interpreter::Let(const Node& node, const Ref& current, const Binding* scope) const {
  const size_t count = node.keys.size();
  // Every value is computed in the enclosing scope before any name is bound.
  std::vector<Binding> bindings(count);
  for (size_t i = 0; i < count; ++i) {
    JP_TRY(value, Eval(node.kid(i), current, scope));
    bindings[i].name = node.keys[i];
    bindings[i].value = std::move(value);
  }
  const Binding* inner = scope;
  for (Binding& binding : bindings) {
    binding.next = inner;
    inner = &binding;
  }
  return Eval(node.kid(count), current, inner);
}

Result<Ref> Interpreter::Variable(const Node& node, const Binding* scope) const {
  for (const Binding* b = scope; b != nullptr; b = b->next) {
    if (b->name == node.name) return b->value;
  }
  if (auto it = variables_.find(node.name); it != variables_.end()) return Ref(it->second);
  return Fail(ErrorKind::UndefinedVariable, "undefined variable $" + node.name);
}

}  // namespace ostrel::jmespath
