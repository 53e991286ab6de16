#include "render/number_text.h"

#include <charconv>
#include <cmath>

namespace ostrel::render {

void AppendScalarNumber(std::string& out, double number) {
  // 2^63 is exactly representable; every integral double below it in
  // magnitude fits a signed 64-bit integer.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (number >= -kTwo63 && number < kTwo63 && number == std::trunc(number)) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(number));
    out.append(buf, res.ptr);
    return;
  }
  AppendShortestNumber(out, number);
}

}  // namespace ostrel::render
