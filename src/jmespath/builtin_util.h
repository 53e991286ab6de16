// Small helpers shared by the function groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "jmespath/functions.h"

namespace ostrel::jmespath {

// A whole-number argument (`position` counts from 1); a fraction, a value out
// of range or, with `non_negative`, a negative number is an invalid-value error.
Result<int64_t> WholeNumber(const json::Value& value, std::string_view function, int position, bool non_negative);

// A computed number; infinities (from overflow) are an invalid-value error.
Result<Ref> FiniteNumber(double number, std::string_view function);

// The order of sort, max, min and their _by forms: both numbers or both strings.
bool Less(const json::Value& x, const json::Value& y);

const std::string& Str(const Arg& arg);
double Num(const Arg& arg);
const json::Array& Arr(const Arg& arg);

}  // namespace ostrel::jmespath
