// RFC 3339 date-times with nanosecond fractions: the one reader of the program
// (cache entries, credential expiries) and the writer of cache entries,
// "2026-12-14T11:20:31.123456789+01:00", trailing fraction zeros dropped,
// "Z" for a zero offset.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// In the process's local time zone.
std::string FormatRFC3339Nano(WallTime t);
// Offset from UTC fixed by the caller.
std::string FormatRFC3339Nano(WallTime t, std::chrono::seconds utc_offset);

// Nothing for malformed text and for instants outside the range of WallTime
// (roughly the years 1678 to 2261).
std::optional<WallTime> ParseRFC3339(std::string_view text);

// Whole seconds, for readers that keep no fraction but must take every
// four-digit year (a credential that never expires may say 9999): the
// fraction is checked and dropped.
std::optional<std::chrono::sys_seconds> ParseRFC3339Seconds(std::string_view text);

}  // namespace ostrel
