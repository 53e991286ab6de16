/*
 * Derives a value's kind from the alternative its variant holds, and from that kind its printed
 * name and default text.
 */
#include "kdl/value.h"

#include "base/number_text.h"

namespace ostrel::kdl {

Value::Kind Value::kind() const {
  // These numbers are positions in the variant v_, with std::monostate at 0 falling to Null.
  // Reordering the alternatives without changing them here would make DefaultText call the wrong
  // accessor, whose std::get then throws.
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
  // Reached only for a value that is none of the enumerators.
  return "Null";
}

std::string DefaultText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String: return v.as_string();
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::BigInt: return v.as_big_int().digits;
    case Value::Kind::Float: return ShortestNumber(v.as_float());
    case Value::Kind::BigFloat: return v.as_big_float().text;
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::Null: return "<nil>";
  }
  return "<nil>";
}

}  // namespace ostrel::kdl
