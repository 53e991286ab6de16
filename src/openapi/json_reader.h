// A strict JSON reader straight into the JSON value model, for the one hot
// path of start-up: descriptions run to megabytes and are decoded on every
// invocation of the program.
#pragma once

#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::openapi {

// RFC 8259 text: UTF-8 checked, lone surrogate escapes refused, nesting
// limited to json::kMaxDepth, duplicate keys resolved to the last value.
Result<json::Value> ReadJson(std::string_view text);

}  // namespace ostrel::openapi
