#include "kdl/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ostrel::kdl {

Value::Kind Value::kind() const {
  switch (v_.index()) {
    case 1: return Kind::String;
    case 2: return Kind::Int;
    case 3: return Kind::BigInt;
    case 4: return Kind::Float;
    case 5: return Kind::BigFloat;
    case 6: return Kind::Bool;
    default: return Kind::Null;
  }
}

const char* KindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::String: return "String";
    case Value::Kind::Int: return "Int";
    case Value::Kind::BigInt: return "BigInt";
    case Value::Kind::Float: return "Float";
    case Value::Kind::BigFloat: return "BigFloat";
    case Value::Kind::Bool: return "Bool";
    case Value::Kind::Null: return "Null";
  }
  return "Null";
}

}  // namespace ostrel::kdl

namespace ostrel::kdl {
namespace {

std::string FloatText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(res.ptr - sci));
  int exponent = std::atoi(std::string(s.substr(s.find('e') + 1)).c_str());
  if (exponent < -4 || exponent >= 6) return std::string(s);
  char fixed[64];
  res = std::to_chars(fixed, fixed + sizeof fixed, d, std::chars_format::fixed);
  return std::string(fixed, res.ptr);
}

}  // namespace

std::string DefaultText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String: return v.as_string();
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::BigInt: return v.as_big_int().digits;
    case Value::Kind::Float: return FloatText(v.as_float());
    case Value::Kind::BigFloat: return v.as_big_float().text;
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::Null: return "<nil>";
  }
  return "<nil>";
}

}  // namespace ostrel::kdl
