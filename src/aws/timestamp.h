// Timestamps as AWS credential sources write them, read by the program's
// RFC 3339 reader (base/rfc3339.h).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ostrel::aws {

// RFC 3339 ("2026-01-02T03:04:05Z", with optional fraction and numeric
// offset) and the older SSO cache form "2026-01-02T03:04:05UTC". Instants
// past the year 2200 read as that year, which is as good as never, and
// those before 1970 as 1970.
std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text);

}  // namespace ostrel::aws
