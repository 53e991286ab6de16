#include "aws/timestamp.h"

#include <algorithm>
#include <string>

#include "base/rfc3339.h"

namespace ostrel::aws {

std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text) {
  std::string rfc3339(text);
  if (text.ends_with("UTC")) rfc3339.replace(rfc3339.size() - 3, 3, "Z");
  auto at = ParseRFC3339Seconds(rfc3339);
  if (!at) return std::nullopt;
  // system_clock counts nanoseconds in 64 bits (about 1677 to 2262): a
  // credential that claims to last for ever must not overflow it, nor one
  // that expired before 1970 underflow it.
  constexpr std::chrono::sys_seconds kYear2200{std::chrono::seconds(7258118400)};
  return std::chrono::system_clock::time_point(std::clamp(*at, std::chrono::sys_seconds{}, kYear2200));
}

}  // namespace ostrel::aws
