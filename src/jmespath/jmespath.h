// JMESPath, Community Edition dialect: compile an expression once, search any
// number of JSON values with it. Evaluation works on the shared JSON value model
// and borrows from the searched data wherever it can, so only the parts of the
// data that end up in the result are copied.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::jmespath {

// How the dialect classifies a failure.
enum class ErrorKind { Syntax, InvalidType, InvalidArity, UnknownFunction, InvalidValue, UndefinedVariable };

// The dialect's name of a kind: "syntax", "invalid-type", "invalid-arity",
// "unknown-function", "invalid-value", "undefined-variable".
std::string_view KindName(ErrorKind kind);

// The node of every error this module returns. Its text is a complete message;
// syntax errors name the position (counted in bytes from 0) where parsing stopped.
class JmesError : public ostrel::ErrorNode {
 public:
  JmesError(ErrorKind kind, std::string text) : ErrorNode(std::move(text), Error()), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// The kind of the first JmesError in the chain of `error`, or nullopt when
// the error did not come from this module.
std::optional<ErrorKind> KindOf(const ostrel::Error& error);

// Values bound to `$name` references, keyed by the name without the `$`.
using Variables = std::map<std::string, json::Value, std::less<>>;

struct Node;

// A compiled expression; immutable, cheap to copy and safe to share between
// threads once compiled.
class Expression {
 public:
  static Result<Expression> Compile(std::string_view text);

  Result<json::Value> Search(const json::Value& data, const Variables& vars = {}) const;

  const std::string& text() const { return text_; }

 private:
  Expression(std::string text, std::shared_ptr<const Node> root) : text_(std::move(text)), root_(std::move(root)) {}
  std::string text_;
  std::shared_ptr<const Node> root_;
};

// Compile and search in one step.
Result<json::Value> Search(std::string_view expression, const json::Value& data, const Variables& vars = {});

// JMESPath truthiness: false for null, false, "", [] and {}; true otherwise
// (every number, including 0, is true).
bool IsTruthy(const json::Value& value);

}  // namespace ostrel::jmespath
