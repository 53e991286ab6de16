#include "jmespath/builtin_util.h"

#include <cmath>

#include "jmespath/errors.h"
#include "json/encode.h"

namespace ostrel::jmespath {

Result<int64_t> WholeNumber(const json::Value& value, std::string_view function, int position, bool non_negative) {
  double number = value.as_number();
  // 2^63: the first double beyond int64_t.
  constexpr double kLimit = 9223372036854775808.0;
  bool whole = std::trunc(number) == number && number > -kLimit && number < kLimit;
  if (!whole || (non_negative && number < 0)) {
    std::string want = non_negative ? "a whole number of 0 or more" : "a whole number";
    std::string got;
    if (!json::AppendNumber(got, number)) got = "a non-finite number";
    return Fail(ErrorKind::InvalidValue, "argument " + std::to_string(position) + " of " + std::string(function) +
                                             "() must be " + want + ", got " + got);
  }
  return static_cast<int64_t>(number);
}

Result<Ref> FiniteNumber(double number, std::string_view function) {
  if (!std::isfinite(number)) {
    return Fail(ErrorKind::InvalidValue, "the result of " + std::string(function) + "() is not a finite number");
  }
  return Ref::Own(json::Value(number));
}

bool Less(const json::Value& x, const json::Value& y) {
  return x.is_number() ? x.as_number() < y.as_number() : x.as_string() < y.as_string();
}

const std::string& Str(const Arg& arg) { return arg.value->as_string(); }
double Num(const Arg& arg) { return arg.value->as_number(); }
const json::Array& Arr(const Arg& arg) { return arg.value->as_array(); }

}  // namespace ostrel::jmespath
