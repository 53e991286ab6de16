// Running a command line: walk the tree to the named command, parse its flags
// and positional arguments, and run its action or print help or version.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"

namespace ostrel::cli {

// `argv` is the process's argument list, program name first (the root's own
// name is used in help). Help ("--help", "-h", or a command that has
// sub-commands but no action, named alone) and the root's "--version" are
// written to `out` and succeed. A bad command line fails with a UsageError
// before any action runs. Otherwise the action's result is returned as is.
//
// Flags may come before, between or after positional arguments; "--" ends
// the flags. "--name=value" and "--name value" both work; a boolean flag
// takes no separate value ("--dry-run", "--dry-run=false"). Scalar flags
// given twice keep the last value; list flags collect every value, and
// each occurrence is split at commas.
//
// A deferred command on the way is built when the line enters it; its
// builder's error is returned.
Status Dispatch(Command& root, const std::vector<std::string>& argv, const Context& ctx, std::ostream& out,
                std::ostream& err);

// Builds the deferred commands that Dispatch of `argv` would enter, so that
// a caller can have them built ahead, beside other work. Stops where
// Dispatch would stop walking (a flag, help, an unknown word) and at a
// builder that fails, whose error Dispatch then reports.
void BuildLine(Command& root, const std::vector<std::string>& argv);

// Prints "<program>: <error text>" on `err` for a failure and gives the
// process exit status: 0 on success, 1 on any failure.
int ExitStatus(const Status& result, std::string_view program, std::ostream& err);

}  // namespace ostrel::cli
