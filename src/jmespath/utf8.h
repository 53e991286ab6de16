// The dialect measures and indexes strings in Unicode code points, while the
// value model stores UTF-8. These helpers convert between the two.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ostrel::jmespath::utf8 {

// Byte offset of every code point in `text`, followed by text.size(). A byte
// that does not start a valid sequence counts as one code point of its own.
std::vector<size_t> Offsets(std::string_view text);

size_t Length(std::string_view text);

// Decodes the code point that starts at `pos` and stores its byte length in
// `*len`. A byte that does not start a valid sequence is returned as its own
// value with length 1.
char32_t DecodeAt(std::string_view text, size_t pos, size_t* len);

bool IsWhitespace(char32_t c);

}  // namespace ostrel::jmespath::utf8
