// Decoding JSON text into the value model. Numbers become doubles; duplicate
// object keys keep the last value.
#pragma once

#include <istream>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::json {

// Nesting deeper than this is refused rather than risking the stack of every
// consumer that walks the value recursively.
inline constexpr int kMaxDepth = 512;

Result<Value> Parse(std::string_view text);

// Decodes a whole stream as one JSON text, reading it as it comes, so the
// text itself is never held in memory at once.
Result<Value> Parse(std::istream& in);

}  // namespace ostrel::json
