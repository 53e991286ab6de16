// The program's last catch. Errors travel as values and every verb contains
// its own throws (guard/contain.h), so nothing should reach main by throwing;
// if something still does (memory running out while the surfaces are built,
// say), the run ends with one error line and status 1 rather than an abort.
#pragma once

#include <exception>
#include <string_view>

#include "app/program_name.h"

namespace ostrel::app {

// Prints "<program>: out of memory" (or "internal failure: <what>") on
// standard error without needing memory of its own, and returns the exit
// status of a failed run.
int ReportEscaped(std::exception_ptr thrown, std::string_view program = kProgramName) noexcept;

}  // namespace ostrel::app
