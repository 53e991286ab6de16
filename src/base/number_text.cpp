#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ostrel {

void AppendShortestNumber(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
  if (std::isinf(number)) {
    out += number > 0 ? "+Inf" : "-Inf";
    return;
  }
  // The scientific form of the shortest digits tells the decimal exponent,
  // which picks the final form. It already has the two-digit signed exponent.
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific);
  std::string_view text(buf, sci.ptr - buf);
  int exponent = 0;
  std::string_view digits = text.substr(text.find('e') + 1);
  if (digits.front() == '+') digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    out.append(text);
    return;
  }
  auto fixed = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
  out.append(buf, fixed.ptr);
}

std::string ShortestNumber(double number) {
  std::string out;
  AppendShortestNumber(out, number);
  return out;
}

}  // namespace ostrel
