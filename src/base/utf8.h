// The one UTF-8 decoder and encoder every module uses, so that all of them
// agree on what counts as well-formed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

struct Rune {
  char32_t cp;  // meaningful only when len > 0
  size_t len;   // bytes taken; 0 for an invalid sequence
};

// The length of the sequence a byte begins, as DecodeRune reads it: 1 for
// ASCII, 2 to 4 for a lead byte, 0 for a byte no sequence begins with.
size_t RuneLength(unsigned char lead);

// Decodes the sequence starting at s[i] (i < s.size()). Strict: overlong
// forms, surrogates, values beyond U+10FFFF and cut-off sequences are invalid.
Rune DecodeRune(std::string_view s, size_t i);

// The offset of the first byte that does not begin a valid sequence (as
// DecodeRune reads it), or std::string_view::npos when all of `s` is valid.
size_t InvalidUTF8At(std::string_view s);
inline bool IsUTF8(std::string_view s) { return InvalidUTF8At(s) == std::string_view::npos; }

// Appends the UTF-8 form of a Unicode scalar value (callers pass no
// surrogates and nothing beyond U+10FFFF).
void AppendRune(std::string& out, char32_t cp);

}  // namespace ostrel
