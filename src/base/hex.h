// Hexadecimal digits, and the percent escapes written with them.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

// Two lower-case hexadecimal digits per byte.
std::string HexLower(std::string_view bytes);

// Undoes "%XY" escapes; a malformed escape is kept as written, so text that
// may or may not arrive encoded decodes once either way.
std::string PercentDecodeLenient(std::string_view text);

}  // namespace ostrel
