// Number literals: checks one literal against the grammar and turns it into a
// value that keeps its kind (integer, big integer, float, big float).
#pragma once

#include <string>
#include <string_view>

#include "kdl/chars.h"
#include "kdl/value.h"

namespace ostrel::kdl {

// `token` is the whole literal as it appears in the document (sign, radix
// prefix, underscores). On success fills `out` and returns an empty string;
// otherwise returns what is wrong with it.
std::string ParseNumber(std::string_view token, Dialect d, Value* out);

}  // namespace ostrel::kdl
