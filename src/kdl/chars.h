// Character classes of the two KDL grammars, and UTF-8 decoding over text
// that has already been checked to be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::kdl {

enum class Dialect { V1, V2 };

inline constexpr char32_t kEndOfInput = 0x110000;

// The code point starting at byte `at` of valid UTF-8 `s`, and its length in
// bytes; kEndOfInput (length 0) past the end.
char32_t DecodeAt(std::string_view s, size_t at, size_t* len);

// The offset of the first byte that breaks UTF-8 (bad lead or continuation
// byte, overlong form, surrogate, above U+10FFFF), or npos.
size_t FindInvalidUtf8(std::string_view s);

// Horizontal white space: tab, space and the Unicode space separators. KDL 1
// also counts the byte-order mark as white space.
bool IsUnicodeSpace(char32_t c, Dialect d);

// Single-code-point newlines (CR, LF, NEL, FF, LS, PS, and VT in KDL 2); CRLF
// is one newline, handled by NewlineLength.
bool IsNewline(char32_t c, Dialect d);

// Code points KDL 2 forbids anywhere in a document (they can only be written
// as \u{...} escapes in quoted strings).
bool IsDisallowedLiteral(char32_t c);

// Characters that may appear in a bare identifier.
bool IsIdentifierChar(char32_t c, Dialect d);

// The same test for one ASCII byte (below 0x80), by table.
bool IsAsciiIdentifierByte(unsigned char b, Dialect d);

// "'x'" for printable characters, "U+0007" style otherwise: how messages name
// a character.
std::string DescribeChar(char32_t c);

}  // namespace ostrel::kdl
