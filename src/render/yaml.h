// The yaml and yaml-stream output formats: block style, four-space
// indentation, keys in natural order (digit runs by value), text quoted when a
// reader would take it for another type, multi-line text as literal blocks.
#pragma once

#include <string>

#include "json/value.h"

namespace ostrel::render {

// One document, ending with a newline.
std::string RenderYaml(const json::Value& value);

// A list becomes one document per element, each after a "---" line (an empty
// list gives nothing); any other value is the same as RenderYaml.
std::string RenderYamlStream(const json::Value& value);

}  // namespace ostrel::render
