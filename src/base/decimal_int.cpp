#include "base/decimal_int.h"

#include <charconv>

namespace ostrel {

std::optional<int64_t> ParseDecimalInt(std::string_view text) {
  // from_chars reads a "-" but not a "+", and would read "+-5" as -5 were
  // the "+" simply dropped: the digits must follow the one sign.
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.starts_with('-')) {
    if (text.starts_with('+')) return std::nullopt;
    if (digits.size() < 2 || digits[1] < '0' || digits[1] > '9') return std::nullopt;
  } else if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
    return std::nullopt;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace ostrel
