#include "jmespath/utf8.h"

#include "base/utf8.h"

namespace ostrel::jmespath::utf8 {

char32_t DecodeAt(std::string_view text, size_t pos, size_t* len) {
  Rune rune = DecodeRune(text, pos);
  if (rune.len == 0) {
    *len = 1;
    return static_cast<unsigned char>(text[pos]);
  }
  *len = rune.len;
  return rune.cp;
}

std::vector<size_t> Offsets(std::string_view text) {
  std::vector<size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size();) {
    offsets.push_back(pos);
    size_t len = 1;
    DecodeAt(text, pos, &len);
    pos += len;
  }
  offsets.push_back(text.size());
  return offsets;
}

size_t Length(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) {
    size_t len = 1;
    DecodeAt(text, pos, &len);
    pos += len;
  }
  return n;
}

// The White_Space property of Unicode.
bool IsWhitespace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace ostrel::jmespath::utf8
