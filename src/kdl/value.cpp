#include "kdl/value.h"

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
