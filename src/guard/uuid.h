// Record identifiers: UUID version 7 (RFC 9562), the Unix time in milliseconds
// followed by random bits from the operating system's cryptographic source.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace ostrel::guard {

// "audit: rand: ..." when the random source fails.
Result<std::string> NewUUIDv7(std::chrono::system_clock::time_point time);

// The layout step alone, for known bytes: time into bytes 0-5, version and
// variant bits set, formatted 8-4-4-4-12 in lowercase hexadecimal.
std::string FormatUUIDv7(std::array<uint8_t, 16> bytes, int64_t unix_ms);

}  // namespace ostrel::guard
