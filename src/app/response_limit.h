// The response size limit of one run: the build's default, or the
// environment's word on it, so that one run can allow a larger listing (or a
// test a far smaller limit) without another build.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace ostrel::app {

inline constexpr std::string_view kMaxResponseBytesVar = "OSTREL_MAX_RESPONSE_BYTES";

// OSTREL_MAX_RESPONSE_BYTES of `env` when set and not empty: a whole number of
// bytes in decimal digits, from 1 to 2^62. Anything else is an error rather
// than a silent fallback, since the caller meant to change a safety limit.
// Unset or empty: the HTTP client's build default.
Result<uint64_t> MaxResponseBytes(const Environment& env);

}  // namespace ostrel::app
