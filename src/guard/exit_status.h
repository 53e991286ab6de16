// What becomes of an error at the process boundary: one line on stderr and an
// exit status. A coded error's code never becomes the exit status.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace ostrel::guard {

class Writer;

inline constexpr int kExitSuccess = 0;
// Any failed verb, a failed mount or start-up, whatever the coded error's code.
inline constexpr int kExitFailure = 1;
// The audit log cannot be set up at start, or cannot take the line of a run
// that would change something (ErrNoRoomForLine), which is then not started.
inline constexpr int kExitAuditSetup = 2;

// "<program>: <error text>\n", every secret of ProcessSecrets() replaced by
// "<redacted>" and control characters other than tab and newline written as
// escapes (base/control_escape.h).
std::string FailureLine(std::string_view program, const Error& err);
// "<program>: fatal: <error text>\n", escaped alike.
std::string FatalLine(std::string_view program, const Error& err);

// kExitSuccess for success, kExitAuditSetup for an error that holds
// ErrNoRoomForLine, kExitFailure for every other error.
int ExitStatusFor(const Status& result);

// The process's audit writer at its default path under the home `env` names,
// preflighted; its records read their session from `env`, which must outlive
// it. Failures read "resolve audit path: <cause>" or the preflight's own text;
// the caller prints FatalLine and exits with kExitAuditSetup.
Result<std::unique_ptr<Writer>> OpenProcessAuditWriter(const Environment& env);

}  // namespace ostrel::guard
