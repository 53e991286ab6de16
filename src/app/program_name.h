// The name the program goes by in its messages, its help and its tools.
#pragma once

#include <string_view>

namespace ostrel::app {

inline constexpr std::string_view kProgramName = "ostrel-kdl-write";

}  // namespace ostrel::app
