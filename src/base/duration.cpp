#include "base/duration.h"

#include <cstdint>
#include <limits>

#include "base/quote.h"

namespace ostrel {

namespace {

// Writes the fraction of v / 10^prec into buf ending at w, omitting trailing
// zeros and the dot when the fraction is zero. Returns the new w and v / 10^prec.
std::pair<int, uint64_t> FormatFraction(char* buf, int w, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return {w, v};
}

int FormatInteger(char* buf, int w, uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

std::string FormatDuration(Duration d) {
  char buf[32];
  int w = sizeof buf;
  int64_t n = d.count();
  bool neg = n < 0;
  uint64_t u = neg ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
  if (u < 1'000'000'000ULL) {
    if (u == 0) return "0s";
    int prec = 0;
    buf[--w] = 's';
    --w;
    if (u < 1000) {
      buf[w] = 'n';
    } else if (u < 1'000'000) {
      // "µ" is two bytes in UTF-8.
      --w;
      buf[w] = '\xC2';
      buf[w + 1] = '\xB5';
      prec = 3;
    } else {
      buf[w] = 'm';
      prec = 6;
    }
    auto [w2, v] = FormatFraction(buf, w, u, prec);
    w = FormatInteger(buf, w2, v);
  } else {
    buf[--w] = 's';
    auto [w2, v] = FormatFraction(buf, w, u, 9);
    w = FormatInteger(buf, w2, v % 60);
    v /= 60;
    if (v > 0) {
      buf[--w] = 'm';
      w = FormatInteger(buf, w, v % 60);
      v /= 60;
      if (v > 0) {
        buf[--w] = 'h';
        w = FormatInteger(buf, w, v);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

Result<Duration> ParseDuration(std::string_view text) {
  auto invalid = [&] { return Fail("time: invalid duration " + Quote(text)); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  long double total = 0;
  while (!s.empty()) {
    size_t i = 0;
    long double whole = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      whole = whole * 10 + (s[i] - '0');
      ++i;
      digits = true;
    }
    long double frac = 0, scale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        frac = frac * 10 + (s[i] - '0');
        scale *= 10;
        ++i;
        digits = true;
      }
    }
    if (!digits) return invalid();
    size_t u = i;
    while (u < s.size() && s[u] != '.' && (s[u] < '0' || s[u] > '9')) ++u;
    std::string_view unit = s.substr(i, u - i);
    if (unit.empty()) return Fail("time: missing unit in duration " + Quote(text));
    long double mult;
    if (unit == "ns") mult = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") mult = 1e3L;
    else if (unit == "ms") mult = 1e6L;
    else if (unit == "s") mult = 1e9L;
    else if (unit == "m") mult = 60e9L;
    else if (unit == "h") mult = 3600e9L;
    else return Fail("time: unknown unit " + Quote(unit) + " in duration " + Quote(text));
    total += (whole + frac / scale) * mult;
    if (total > static_cast<long double>(std::numeric_limits<int64_t>::max())) return invalid();
    s.remove_prefix(u);
  }
  auto ns = static_cast<int64_t>(total);
  return Duration(neg ? -ns : ns);
}

}  // namespace ostrel
