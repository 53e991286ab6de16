// Durations as the program writes and reads them: "45s", "1m30s", "1.5s",
// "250ms", "1h0m0s"; policy files give one or more number+unit pairs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

using Duration = std::chrono::nanoseconds;

// Zero is "0s"; below a second one unit (ns, µs, ms) with a decimal fraction;
// from a second up h, m and s with zero components kept after the first.
std::string FormatDuration(Duration d);

// Reads "[-+]" then one or more "<decimal><unit>" pairs; units ns, us, µs, ms,
// s, m, h. A bare "0" is zero. Errors read `time: invalid duration "x"`.
Result<Duration> ParseDuration(std::string_view text);

}  // namespace ostrel
