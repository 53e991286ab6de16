// The policy author's checks of loomwright: `lint` (warnings a reviewer
// needs) and `test` (cases a policy must pass, with coverage).
#pragma once

#include "cli/command.h"

namespace ostrel::app {

// One command of the tool: what it does, its arguments and its action.
cli::Command Subcommand(const char* name, const char* usage, const char* args, const char* description,
                        Status (*run)(const cli::Invocation&));

cli::Command LintCommand();
cli::Command TestCommand();

}  // namespace ostrel::app
