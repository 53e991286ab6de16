// The name the messages of the description, its resolution and the mounting
// built on them open with ("specverb: ..."), written in one place.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::openapi {

inline constexpr std::string_view kSpecverbPrefix = "specverb: ";

// "specverb: " + text.
inline std::string Specverb(std::string_view text) {
  std::string out(kSpecverbPrefix);
  out += text;
  return out;
}

}  // namespace ostrel::openapi
