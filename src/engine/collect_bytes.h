// How large the joined list of one collection may grow. Each page is bounded
// by the response limit, but a server that keeps sending full pages would
// grow the list without end: the bytes of the pages received are counted
// against this bound.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace ostrel::engine {

inline constexpr std::string_view kMaxCollectBytesVar = "OSTREL_MAX_COLLECT_BYTES";

// OSTREL_MAX_COLLECT_BYTES of `env` when set and not empty: a whole number of
// bytes in decimal digits, from 1 to 2^62, and anything else is a user error
// naming the variable (a mistyped safety limit is not silently replaced).
// Unset or empty: the build's default.
Result<uint64_t> MaxCollectBytes(const Environment& env);

}  // namespace ostrel::engine
