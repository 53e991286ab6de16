#include "base/rfc3339.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace ostrel {
namespace {

using namespace std::chrono;

std::chrono::seconds LocalOffset(WallTime t) {
  time_t secs = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<seconds>(t)));
  struct tm local;
  if (localtime_r(&secs, &local) == nullptr) return seconds(0);
  return seconds(local.tm_gmtoff);
}

bool ReadDigits(std::string_view& s, size_t n, int& out) {
  if (s.size() < n) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  s.remove_prefix(n);
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

struct Instant {
  sys_seconds utc;
  nanoseconds nanos;
};

// Whole seconds go apart from the fraction, so every four-digit year fits.
std::optional<Instant> ParseInstant(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (!ReadDigits(s, 4, y) || !Expect(s, '-') || !ReadDigits(s, 2, mo) || !Expect(s, '-') ||
      !ReadDigits(s, 2, d) || !(Expect(s, 'T') || Expect(s, 't')) || !ReadDigits(s, 2, h) || !Expect(s, ':') ||
      !ReadDigits(s, 2, mi) || !Expect(s, ':') || !ReadDigits(s, 2, sec)) {
    return std::nullopt;
  }
  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  long long nanos = 0;
  if (Expect(s, '.')) {
    int digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
      if (digits < 9) nanos = nanos * 10 + (s.front() - '0');
      ++digits;
      s.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }
  seconds offset(0);
  if (!(Expect(s, 'Z') || Expect(s, 'z'))) {
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return std::nullopt;
    int sign = s.front() == '-' ? -1 : 1;
    s.remove_prefix(1);
    int oh, om;
    if (!ReadDigits(s, 2, oh) || !Expect(s, ':') || !ReadDigits(s, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offset = seconds(sign * (oh * 3600 + om * 60));
  }
  if (!s.empty()) return std::nullopt;
  return Instant{sys_days(date) + hours(h) + minutes(mi) + seconds(sec) - offset, nanoseconds(nanos)};
}

}  // namespace

std::string FormatRFC3339Nano(WallTime t) { return FormatRFC3339Nano(t, LocalOffset(t)); }

std::string FormatRFC3339Nano(WallTime t, std::chrono::seconds utc_offset) {
  auto local = t + utc_offset;
  auto day = floor<days>(local);
  year_month_day date(day);
  hh_mm_ss<nanoseconds> clock(local - day);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string out = buf;
  long long nanos = clock.subseconds().count();
  if (nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    std::string fraction = buf;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  long long off = utc_offset.count();
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", sign, off / 3600, off / 60 % 60);
  return out + buf;
}

std::optional<WallTime> ParseRFC3339(std::string_view text) {
  auto parsed = ParseInstant(text);
  if (!parsed) return std::nullopt;
  // Four-digit years reach beyond what nanoseconds since 1970 can hold in 64
  // bits (about 1677 to 2262); those are refused.
  constexpr long long kMaxSeconds = std::numeric_limits<int64_t>::max() / 1'000'000'000 - 1;
  long long secs = parsed->utc.time_since_epoch().count();
  if (secs > kMaxSeconds || secs < -kMaxSeconds) return std::nullopt;
  return WallTime(parsed->utc) + parsed->nanos;
}

std::optional<sys_seconds> ParseRFC3339Seconds(std::string_view text) {
  auto parsed = ParseInstant(text);
  if (!parsed) return std::nullopt;
  return parsed->utc;
}

}  // namespace ostrel
