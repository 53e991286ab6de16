#include "app/root.h"

#include "app/mcp_command.h"
#include "cli/completion_script.h"

namespace ostrel::app {

cli::Command ProgramRoot(std::string_view version) {
  cli::Command root{std::string(kRootName), std::string(kRootUsage)};
  root.SetVersion(std::string(version));
  root.AddCommand(cli::CompletionCommand(std::string(kRootName)));
  root.AddCommand(McpCommand());
  return root;
}

}  // namespace ostrel::app
