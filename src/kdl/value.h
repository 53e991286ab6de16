// A KDL value: the kinds the policy language distinguishes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ostrel::kdl {

struct BigInt {  // an integer outside the signed 64-bit range, as decimal digits
  std::string digits;
  bool operator==(const BigInt&) const = default;
};
struct BigFloat {  // a floating-point literal a double cannot hold, as written
  std::string text;
  bool operator==(const BigFloat&) const = default;
};

class Value {
 public:
  enum class Kind { String, Int, BigInt, Float, BigFloat, Bool, Null };

  Value() = default;  // null
  static Value String(std::string s) { return Value(std::move(s)); }
  static Value Int(int64_t i) { return Value(i); }
  static Value Float(double d) { return Value(d); }
  static Value Bool(bool b) { return Value(b); }
  static Value Null() { return Value(); }
  static Value Big(BigInt b) { return Value(std::move(b)); }
  static Value Big(BigFloat b) { return Value(std::move(b)); }

  Kind kind() const;
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  int64_t as_int() const { return std::get<int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  bool as_bool() const { return std::get<bool>(v_); }
  const BigInt& as_big_int() const { return std::get<BigInt>(v_); }
  const BigFloat& as_big_float() const { return std::get<BigFloat>(v_); }

  // The optional type annotation, e.g. "u8" for (u8)5.
  const std::optional<std::string>& type() const { return type_; }
  void set_type(std::optional<std::string> t) { type_ = std::move(t); }

  // A number as the document wrote it, underscores removed ("0x1F", "1.0e10");
  // empty for other kinds and for values built in code. Printers that want
  // to keep the author's notation use it; equality ignores it.
  const std::string& literal() const { return literal_; }
  void set_literal(std::string text) { literal_ = std::move(text); }

  bool operator==(const Value& o) const { return v_ == o.v_ && type_ == o.type_; }

 private:
  template <class T>
  explicit Value(T v) : v_(std::move(v)) {}
  std::variant<std::monostate, std::string, int64_t, BigInt, double, BigFloat, bool> v_;
  std::optional<std::string> type_;
  std::string literal_;
};

// The kind name the policy language prints: "String", "Int", "BigInt",
// "Float", "BigFloat", "Bool", "Null".
const char* KindName(Value::Kind k);

// The value's default printed form, the VALUE of the "<kdl.KIND VALUE>" text:
//   String    the text itself, unquoted
//   Int       decimal: 5, -12
//   BigInt    its decimal digits, with a leading '-' when negative
//   Float     the shortest text that reads back as the same double; plain
//             decimal when the decimal exponent is in [-4, 6), otherwise
//             exponent form with a signed, at least two-digit exponent:
//             1.5, 1, 0.0001, 123456, 1.234567e+06, 1e-05;
//             +Inf, -Inf and NaN for the keyword numbers
//   BigFloat  the literal as written, underscores removed: 1.23E+1000
//   Bool      true, false
//   Null      <nil>
std::string DefaultText(const Value& v);

}  // namespace ostrel::kdl
