// A decimal integer as a policy file or a command line writes one: an
// optional sign and the digits, nothing else. Blanks are not part of it: a
// value " 5" or "5 " is refused, not read as 5.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

// "+" or "-" at most once, then one or more ASCII digits, within 64 bits;
// nothing otherwise.
std::optional<int64_t> ParseDecimalInt(std::string_view text);

}  // namespace ostrel
