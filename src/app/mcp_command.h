// The `mcp` command: every mounted surface's granted leaves and actions as
// MCP tools, served on standard input and output until the input ends.
#pragma once

#include <string_view>

#include "app/dispatcher.h"
#include "cli/command.h"

namespace ostrel::app {

inline constexpr std::string_view kMcpCommand = "mcp";

// The command as the root lists it, with its help; it runs nothing until
// EnableMcp gives it the tree it serves (completion never does).
cli::Command McpCommand();

// Makes the root's `mcp` command serve the tools of the tree `dispatcher`
// runs (`root` itself), each call dispatched through it; the dispatcher must
// outlive every run of the command. `version` goes into the server's
// description of itself.
void EnableMcp(cli::Command& root, Dispatcher& dispatcher, std::string_view version);

}  // namespace ostrel::app
