// Walking UTF-8 text one code point at a time, for the writers that must judge
// characters rather than bytes (YAML quoting, table column widths).
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel::render {

struct CodePoint {
  char32_t value;  // meaningful only when length > 0
  size_t length;   // bytes taken; 0 for an invalid sequence
};

// Decodes the sequence starting at text[i] (i < text.size()). Overlong forms,
// surrogates and values beyond U+10FFFF are invalid.
CodePoint DecodeAt(std::string_view text, size_t i);

}  // namespace ostrel::render
