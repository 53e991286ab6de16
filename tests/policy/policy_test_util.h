// Helpers shared by the policy parser tests.
#pragma once

#include <string>
#include <string_view>

#include "policy/parse.h"

namespace ostrel::policy::testing {

// A valid document with `body` appended to its `wrap` body, so each case only
// writes the node under test.
inline std::string Policy(std::string_view body) {
  std::string text = "wrap tool ops {\n  spec \"api.json\"\n  auth bearer { value env TOKEN }\n";
  text += body;
  text += "\n}\n";
  return text;
}

// The parse error's text, or "<parsed>" when the text parses.
inline std::string ParseError(std::string_view text) {
  auto doc = Parse(text);
  return doc ? std::string("<parsed>") : doc.error().Text();
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
};

}  // namespace ostrel::policy::testing
