// Number literals, the same in KDL 1 and KDL 2: checks one literal against
// the grammar and turns it into a value that keeps its kind (integer, big
// integer, float, big float).
#pragma once

#include <string>
#include <string_view>

#include "kdl/value.h"

namespace ostrel::kdl {

// `token` is the whole literal as it appears in the document (sign, radix
// prefix, underscores). On success fills `out` and returns an empty string;
// otherwise returns what is wrong with it.
std::string ParseNumber(std::string_view token, Value* out);

}  // namespace ostrel::kdl
