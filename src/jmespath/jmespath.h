// JMESPath, Community Edition dialect: compile an expression once, search any
// number of JSON values with it. Evaluation works on the shared JSON value model
// and borrows from the searched data wherever it can, so only the parts of the
// data that end up in the result are copied.
#pragma once

#include <cstdint>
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

// The node of the error a search returns when the values it built passed its
// bound (SearchOptions). It is no error of the dialect: KindOf gives nullopt.
class BudgetExceeded : public ostrel::ErrorNode {
 public:
  BudgetExceeded(uint64_t limit, std::string text) : ErrorNode(std::move(text), Error()), limit_(limit) {}
  uint64_t limit() const { return limit_; }

 private:
  uint64_t limit_;
};

// True when `error` or an error in its chain is a BudgetExceeded.
bool IsBudgetExceeded(const ostrel::Error& error);

// Values bound to `$name` references, keyed by the name without the `$`.
using Variables = std::map<std::string, json::Value, std::less<>>;

// The build settings OSTREL_QUERY_BUDGET_MB (in bytes) and
// OSTREL_QUERY_BUDGET_DATA_TIMES.
uint64_t DefaultBudgetBytes();
uint64_t DefaultBudgetDataTimes();

// How much one search may build before it fails with BudgetExceeded. A query
// can multiply its input ([@, @] doubles it, replace() can square a string),
// so what it builds is counted as it goes: every list element and object
// member made, the text of every string made and every copy of existing data,
// in the bytes of memory they take, summed over the whole search (values
// dropped along the way included). Small data gets a fixed allowance; large
// data may be reshaped whole, so the bound grows with the searched data.
struct SearchOptions {
  uint64_t budget_bytes = DefaultBudgetBytes();
  // The bound grows by this many times the size of the searched data
  // (counted in the same way, and only once the fixed allowance is spent).
  uint64_t budget_data_times = DefaultBudgetDataTimes();
};

struct Node;

// A compiled expression; immutable, cheap to copy and safe to share between
// threads once compiled.
class Expression {
 public:
  static Result<Expression> Compile(std::string_view text);

  Result<json::Value> Search(const json::Value& data, const Variables& vars = {},
                             const SearchOptions& options = {}) const;

  const std::string& text() const { return text_; }

 private:
  friend class ElementSearch;
  Expression(std::string text, std::shared_ptr<const Node> root) : text_(std::move(text)), root_(std::move(root)) {}
  std::string text_;
  std::shared_ptr<const Node> root_;
};

// A search of a list that takes the list one element at a time, so that a
// large list need never be held whole. It exists for expressions that project
// the elements of the searched list ([?cond].expr, [*].expr), possibly
// followed by pipes, and never name the whole data ($). Adding the elements
// of a list in order and then finishing gives what Search of the list gives,
// with one difference: the bound stays at its fixed allowance
// (SearchOptions::budget_bytes), since the size of the data is not known until
// the end; past it the search fails, and the caller searches the whole list.
class ElementSearch {
 public:
  // Nothing for an expression that cannot be searched this way.
  static std::optional<ElementSearch> Of(const Expression& expression, const SearchOptions& options = {});

  ElementSearch(ElementSearch&&) noexcept;
  ElementSearch& operator=(ElementSearch&&) noexcept;
  ~ElementSearch();

  Status Add(const json::Value& element);
  Result<json::Value> Finish();

 private:
  struct State;
  explicit ElementSearch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Compile and search in one step.
Result<json::Value> Search(std::string_view expression, const json::Value& data, const Variables& vars = {},
                           const SearchOptions& options = {});

// JMESPath truthiness: false for null, false, "", [] and {}; true otherwise
// (every number, including 0, is true).
bool IsTruthy(const json::Value& value);

}  // namespace ostrel::jmespath
