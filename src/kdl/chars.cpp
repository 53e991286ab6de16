#include "kdl/chars.h"

#include <cstdio>

namespace ostrel::kdl {

char32_t DecodeAt(std::string_view s, size_t at, size_t* len) {
  if (at >= s.size()) {
    *len = 0;
    return kEndOfInput;
  }
  auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) {
    *len = 1;
    return b;
  }
  // Text is validated before decoding; a stray continuation or cut-off
  // sequence still decodes as U+FFFD instead of reading past the end.
  size_t need = b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (need == 0 || at + need > s.size()) {
    *len = 1;
    return 0xFFFD;
  }
  auto cont = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + i]) & 0x3F); };
  if (b < 0xE0) {
    *len = 2;
    return (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
  }
  if (b < 0xF0) {
    *len = 3;
    return (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  *len = 4;
  return (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

size_t FindInvalidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto is_cont = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      if (!is_cont(i + 1)) return i;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!is_cont(i + 1) || !is_cont(i + 2)) return i;
      unsigned char b1 = byte(i + 1);
      if (b == 0xE0 && b1 < 0xA0) return i;   // overlong
      if (b == 0xED && b1 >= 0xA0) return i;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!is_cont(i + 1) || !is_cont(i + 2) || !is_cont(i + 3)) return i;
      unsigned char b1 = byte(i + 1);
      if (b == 0xF0 && b1 < 0x90) return i;  // overlong
      if (b == 0xF4 && b1 >= 0x90) return i;  // above U+10FFFF
      i += 4;
    } else {
      return i;
    }
  }
  return std::string_view::npos;
}

bool IsUnicodeSpace(char32_t c, Dialect d) {
  switch (c) {
    case 0x09: case 0x20: case 0xA0: case 0x1680: case 0x202F: case 0x205F: case 0x3000:
      return true;
    case 0xFEFF:
      return d == Dialect::V1;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsNewline(char32_t c, Dialect d) {
  switch (c) {
    case 0x0A: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
      return true;
    case 0x0B:
      return d == Dialect::V2;
    default:
      return false;
  }
}

bool IsDisallowedLiteral(char32_t c) {
  return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

bool IsIdentifierChar(char32_t c, Dialect d) {
  if (c == kEndOfInput || IsUnicodeSpace(c, d) || IsNewline(c, d)) return false;
  switch (c) {
    case '\\': case '/': case '(': case ')': case '{': case '}': case ';': case '[': case ']':
    case '"': case '=':
      return false;
    case '#':
      return d == Dialect::V1;
    case '<': case '>': case ',':
      return d == Dialect::V2;
    default:
      break;
  }
  if (d == Dialect::V2) return !IsDisallowedLiteral(c);
  return c > 0x20;  // KDL 1 lets every other code point through
}

namespace {

struct AsciiIdentifierTable {
  bool v1[128];
  bool v2[128];
  AsciiIdentifierTable() {
    for (char32_t c = 0; c < 128; ++c) {
      v1[c] = IsIdentifierChar(c, Dialect::V1);
      v2[c] = IsIdentifierChar(c, Dialect::V2);
    }
  }
};

}  // namespace

bool IsAsciiIdentifierByte(unsigned char b, Dialect d) {
  static const AsciiIdentifierTable table;  // built on first use: safe from static-initialisation order
  return d == Dialect::V2 ? table.v2[b & 0x7F] : table.v1[b & 0x7F];
}

std::string DescribeChar(char32_t c) {
  if (c == kEndOfInput) return "end of input";
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  if (c > 0xA0 && !IsDisallowedLiteral(c) && !IsUnicodeSpace(c, Dialect::V2) && !IsNewline(c, Dialect::V2)) {
    std::string s = "'";
    AppendUtf8(&s, c);
    return s + "' (" + buf + ")";
  }
  return buf;
}

}  // namespace ostrel::kdl
