// Timestamps as AWS credential sources write them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ostrel::aws {

// RFC 3339 ("2026-01-02T03:04:05Z", with optional fraction and numeric
// offset) and the older SSO cache form "2026-01-02T03:04:05UTC".
std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text);

}  // namespace ostrel::aws
