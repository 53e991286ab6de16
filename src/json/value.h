// The JSON value model shared by rendering, JMESPath, the engine and the step
// runner: null, boolean, number (a double, and the digits of a 64-bit integer
// it cannot hold), text, list and object.
// Objects keep their members sorted by key in byte order, so every walk over an
// object is already in the order the renderers print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::json {

class Value;
using Array = std::vector<Value>;

// A map from text to Value, sorted by key (byte order), one member per key.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using const_iterator = std::vector<Member>::const_iterator;
  using iterator = std::vector<Member>::iterator;

  Object() = default;
  // Takes members in any order; the last of duplicate keys wins.
  static Object FromMembers(std::vector<Member> members);

  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Inserts or replaces the member for `key`.
  Value& Set(std::string key, Value value);
  bool Erase(std::string_view key);
  // Appends members already in strictly ascending key order (fast path for
  // building); falls back to Set when the order is not kept.
  void Append(std::string key, Value value);

  size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  void reserve(size_t n) { members_.reserve(n); }

  friend bool operator==(const Object& a, const Object& b);

 private:
  // Sorts and de-duplicates, the last duplicate winning.
  void Normalize();

  std::vector<Member> members_;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

// A number: its double, which is what every computation reads, and, for a
// 64-bit integer that no double holds (beyond 2^53 in magnitude), the integer
// itself, so that the encoder writes back every digit of an id or a count
// given on the command line or read from a document.
struct Number {
  double value = 0;
  std::optional<int64_t> exact;  // set only when `value` differs from it

  static Number Of(int64_t i);
  // The two differ in `exact` only when they are different numbers.
  friend bool operator==(const Number& a, const Number& b) {
    return a.exact == b.exact && (a.exact || a.value == b.value);
  }
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(Number{d, std::nullopt}) {}
  // Integers keep every digit over the signed 64-bit range (Number); larger
  // unsigned values are held as their nearest double.
  Value(int i) : v_(Number{static_cast<double>(i), std::nullopt}) {}
  Value(long i) : v_(Number::Of(i)) {}
  Value(long long i) : v_(Number::Of(i)) {}
  Value(unsigned i) : v_(Number{static_cast<double>(i), std::nullopt}) {}
  Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
  Value(unsigned long long i);
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; calling the wrong one is a programming error (std::get throws).
  bool as_bool() const { return std::get<bool>(v_); }
  double as_number() const { return std::get<Number>(v_).value; }
  // The integer of a number that its double does not hold exactly; none for
  // every other number (and for other kinds).
  std::optional<int64_t> exact_integer() const {
    const auto* n = std::get_if<Number>(&v_);
    return n ? n->exact : std::nullopt;
  }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Member lookup on an object; nullptr for a missing key or a non-object.
  const Value* Find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v_;
};

// The name of a value's kind as JMESPath and messages use it:
// "null", "boolean", "number", "string", "array", "object".
std::string_view KindName(Kind k);

}  // namespace ostrel::json
