/*
 * Checks a number literal in one walk from left to right, then converts its digits. ParseNumber
 * settles the radix and syntax, then sends integers to MakeInteger and literals with a fraction or
 * exponent to MakeFloat; both fall back to a big type when the native one cannot hold the value.
 * The converters do not check their input, so they rely on ScanDigits having accepted it and on
 * the underscores being gone.
 */
#include "kdl/number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace ostrel::kdl {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than every base in use, so a non-digit fails each `< base` test.
  return 99;
}

// Accepts digit (digit | '_')* in `base` starting at `*i`; advances past it.
bool ScanDigits(std::string_view s, size_t* i, int base) {
  // The first character must be a real digit: `_1` and an empty run fail, while `1__2` and `1_`
  // pass.
  if (*i >= s.size() || DigitValue(s[*i]) >= base) return false;
  while (*i < s.size() && (s[*i] == '_' || DigitValue(s[*i]) < base)) ++*i;
  return true;
}

std::string WithoutUnderscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '_') out.push_back(c);
  return out;
}

// Digits in any base to decimal digits, for integers beyond 64 bits.
std::string ToDecimal(std::string_view digits, int base) {
  constexpr uint64_t kLimb = 1000000000;  // little-endian limbs of 9 decimal digits
  std::vector<uint64_t> limbs{0};
  for (char c : digits) {
    uint64_t carry = static_cast<uint64_t>(DigitValue(c));
    // Multiplies the number so far by the base and adds the digit, limb by limb. Each product plus
    // carry stays below base * 10^9, so it fits easily, and the last carry is below the base, so
    // one new limb is enough.
    for (auto& limb : limbs) {
      uint64_t cur = limb * static_cast<uint64_t>(base) + carry;
      limb = cur % kLimb;
      carry = cur / kLimb;
    }
    if (carry) limbs.push_back(carry);
  }
  std::string out = std::to_string(limbs.back());
  for (size_t k = limbs.size() - 1; k-- > 0;) {
    std::string part = std::to_string(limbs[k]);
    // Lower limbs need their leading zeros: limbs {5, 1} stand for 1000000005, not 15.
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

Value MakeInteger(bool negative, std::string_view digits, int base) {
  uint64_t mag = 0;
  bool overflow = false;
  for (char c : digits) {
    auto v = static_cast<uint64_t>(DigitValue(c));
    // Tested before multiplying, because `mag * base + v` would wrap around silently; the quotient
    // is the largest `mag` that still fits.
    if (mag > (std::numeric_limits<uint64_t>::max() - v) / static_cast<uint64_t>(base)) {
      overflow = true;
      break;
    }
    mag = mag * static_cast<uint64_t>(base) + v;
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!overflow && !negative && mag <= kMaxPositive) return Value::Int(static_cast<int64_t>(mag));
  // The negative side reaches one further, to 2^63. That magnitude maps straight to min(), since
  // negating it as an int64_t would overflow.
  if (!overflow && negative && mag <= kMaxPositive + 1) {
    return Value::Int(mag == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                              : -static_cast<int64_t>(mag));
  }
  std::string text = ToDecimal(digits, base);
  return Value::Big(BigInt{negative ? "-" + text : text});
}

// A double, or a BigFloat when the literal is outside what a double holds
// (overflow to infinity, or a non-zero literal that would read as zero).
Value MakeFloat(const std::string& literal) {
  std::string_view text = literal;
  // std::from_chars does not accept a leading '+'.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // Both 1e999 and 1e-999 come back as out of range; the text is then kept, so no digits are lost.
  if (ec == std::errc::result_out_of_range || end != text.data() + text.size()) {
    return Value::Big(BigFloat{literal});
  }
  return Value::Float(d);
}

}  // namespace

std::string ParseNumber(std::string_view token, Value* out) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::string_view rest = token.substr(i);
  int base = 0;
  if (rest.starts_with("0x")) base = 16;
  if (rest.starts_with("0o")) base = 8;
  if (rest.starts_with("0b")) base = 2;
  if (base != 0) {
    i += 2;
    size_t start = i;
    // ScanDigits stops at the first character that does not fit, so leftover text means a bad
    // literal: `0b102` stops at the 2.
    if (!ScanDigits(token, &i, base) || i != token.size()) {
      return "invalid " + std::string(base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary") +
             " number '" + std::string(token) + "'";
    }
    *out = MakeInteger(negative, WithoutUnderscores(token.substr(start)), base);
    // Set after the assignment, which replaces the whole value. Sign and prefix stay: 0xFF_FF
    // holds 65535 with the literal 0xFFFF.
    out->set_literal(WithoutUnderscores(token));
    return {};
  }
  size_t start = i;
  bool is_float = false;
  bool ok = ScanDigits(token, &i, 10);
  // Digits are required on both sides of the point and after an exponent, so `1.` and `1e+` are
  // invalid.
  if (ok && i < token.size() && token[i] == '.') {
    ++i;
    is_float = true;
    ok = ScanDigits(token, &i, 10);
  }
  if (ok && i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    is_float = true;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    ok = ScanDigits(token, &i, 10);
  }
  if (!ok || i != token.size()) return "invalid number '" + std::string(token) + "'";
  std::string literal = WithoutUnderscores(token);
  *out = is_float ? MakeFloat(literal) : MakeInteger(negative, WithoutUnderscores(token.substr(start)), 10);
  out->set_literal(std::move(literal));
  return {};
}

}  // namespace ostrel::kdl
