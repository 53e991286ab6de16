// Reading YAML output back into the JSON value model with an independent
// reader (yaml-cpp). Plain scalars resolve by the YAML 1.2 core schema; a
// plain scalar that a YAML 1.1 reader would take for another type, a key that
// is not text, or a repeated key is a problem, reported in `problem`.
// Shared by the round-trip tests and the render fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::render::yamlcheck {

struct ReadBack {
  json::Value value;
  std::string problem;  // empty when the text read back cleanly
};

// One document.
ReadBack ReadYaml(std::string_view yaml);

// Every document of a stream, as a list.
ReadBack ReadYamlStream(std::string_view yaml);

// Equality that takes NaN as equal to NaN.
bool SameValue(const json::Value& a, const json::Value& b);

}  // namespace ostrel::render::yamlcheck
