// The help text of one command, as "--help" prints it.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace ostrel::cli {

// `path` names the command from the root down, e.g. {"ostrel-kdl-write", "ops"}.
std::string RenderHelp(const Command& command, const std::vector<std::string>& path);

// The path joined with blanks: "ostrel-kdl-write ops forgejo".
std::string JoinPath(const std::vector<std::string>& path);

}  // namespace ostrel::cli
