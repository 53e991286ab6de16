/*
 * Decodes UTF-8 and sorts code points into the classes of both dialects. The predicates build on
 * one another: IsIdentifierChar accepts what the space, newline, punctuation and, in KDL 2,
 * disallowed tests leave over. The ASCII table is filled from IsIdentifierChar, so a change to any
 * of these tests reaches the table as well.
 */
#include "kdl/chars.h"

#include <cstdio>

#include "base/utf8.h"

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
  // Text is validated before decoding; a stray or broken sequence still
  // decodes as U+FFFD instead of reading past the end.
  Rune rune = DecodeRune(s, at);
  // A length of 1 rather than 0 keeps loops that advance by `len` moving.
  if (rune.len == 0) {
    *len = 1;
    return 0xFFFD;
  }
  *len = rune.len;
  return rune.cp;
}

size_t FindInvalidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = DecodeRune(s, i).len;
    if (len == 0) return i;
    i += len;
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
  // The gap from 0x09 to 0x0D leaves tab and the newline characters legal, and kEndOfInput lies
  // outside every range.
  return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

bool IsIdentifierChar(char32_t c, Dialect d) {
  // The sentinel needs its own test: 0x110000 would pass both final checks below, and a loop
  // advancing by its decoded length of 0 would not end.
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
  // The mask keeps the index within the 128 entries, but a byte of 0x80 or more gets another
  // character's answer (0xC1 reads as 'A'), so callers must filter those out first.
  return d == Dialect::V2 ? table.v2[b & 0x7F] : table.v1[b & 0x7F];
}

std::string DescribeChar(char32_t c) {
  if (c == kEndOfInput) return "end of input";
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  // Blank, line-breaking and forbidden code points stay in bare U+ form so that they cannot garble
  // the message; U+00E9 gives 'é' (U+00E9).
  if (c > 0xA0 && !IsDisallowedLiteral(c) && !IsUnicodeSpace(c, Dialect::V2) && !IsNewline(c, Dialect::V2)) {
    std::string s = "'";
    AppendRune(s, c);
    return s + "' (" + buf + ")";
  }
  return buf;
}

}  // namespace ostrel::kdl
