// Decoding JSON text into the value model. Numbers become doubles, an
// integer keeping the digits a double would lose (json::Number); duplicate
// object keys keep the last value.
#pragma once

#include <functional>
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

// For a text whose top level is a list: decodes it one element at a time and
// hands each element to `each` as soon as it is whole, keeping none, so the
// list is never held whole. False when the text is not JSON, its top level is
// not a list or `each` returned false; the elements handed over by then are
// all `each` gets. Parse gives the reasons.
bool ParseElements(std::string_view text, std::function<bool(Value&&)> each);

}  // namespace ostrel::json
