// Reading a YAML document into the JSON value model, so both spellings of an
// OpenAPI description go through one loader.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/regular_file.h"
#include "json/value.h"

namespace ostrel::openapi {

// Plain scalars take the YAML 1.2 core types (null, booleans, numbers);
// quoted scalars stay text. Aliases are expanded within two bounds that stop
// a small document from unfolding into a huge one: the nodes built (a few
// per byte of the text), and the size of the document written out, its
// scalars and keys with a little punctuation per node, which may not pass
// `max_bytes` (by default the limit on an input read into memory: an
// expansion may be no larger than a document written out in full could
// be). Past either, or nested too deep, it fails with an error
// IsYamlLimit tells apart from a text that is no YAML. Running out of
// memory is no YAML error: std::bad_alloc reaches the caller.
Result<json::Value> YamlToJson(std::string_view text, uint64_t max_bytes = MaxInputBytes());

// Whether `err` is YamlToJson stopping at one of its bounds.
bool IsYamlLimit(const Error& err);

}  // namespace ostrel::openapi
