// Reading a YAML document into the JSON value model, so both spellings of an
// OpenAPI description go through one loader.
#pragma once

#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::openapi {

// Plain scalars take the YAML 1.2 core types (null, booleans, numbers);
// quoted scalars stay text. Aliases are expanded, within a budget that stops
// a small document from unfolding into a huge one.
Result<json::Value> YamlToJson(std::string_view text);

}  // namespace ostrel::openapi
