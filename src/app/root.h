// The program's root command, the same for a run and for completion.
#pragma once

#include <string_view>

#include "cli/command.h"

namespace ostrel::app {

// Named and described as the program, with its version and the "completion"
// and "mcp" commands; the surfaces are mounted under it afterwards.
cli::Command ProgramRoot(std::string_view version);

}  // namespace ostrel::app
