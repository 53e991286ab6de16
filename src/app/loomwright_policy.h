// The policy author's checks of loomwright: `lint` (warnings a reviewer
// needs) and `test` (cases a policy must pass, with coverage).
#pragma once

#include "cli/command.h"

namespace ostrel::app {

cli::Command LintCommand();
cli::Command TestCommand();

}  // namespace ostrel::app
