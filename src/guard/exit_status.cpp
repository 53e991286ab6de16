#include "guard/exit_status.h"

#include "base/control_escape.h"
#include "base/secret_mask.h"
#include "guard/audit_writer.h"
#include "local/app_dir.h"

namespace ostrel::guard {

// Error texts quote servers (a response body, a reason phrase) and go to a
// terminal: their control characters are shown, never obeyed, and a
// credential they echo is masked (before escaping, which would hide it from
// the mask).
std::string FailureLine(std::string_view program, const Error& err) {
  return std::string(program) + ": " + EscapeControls(ProcessSecrets().Apply(err.Text())) + "\n";
}

std::string FatalLine(std::string_view program, const Error& err) {
  return std::string(program) + ": fatal: " + EscapeControls(ProcessSecrets().Apply(err.Text())) + "\n";
}

int ExitStatusFor(const Status& result) {
  if (result) return kExitSuccess;
  return result.error().Is(ErrNoRoomForLine()) ? kExitAuditSetup : kExitFailure;
}

Result<std::unique_ptr<Writer>> OpenProcessAuditWriter(const Environment& env) {
  auto path = local::DefaultAuditPath(env);
  if (!path) return FailPrefix("resolve audit path: ", path.error());
  WriterOptions options;
  options.path = *path;
  options.env = &env;
  auto writer = std::make_unique<Writer>(std::move(options));
  if (auto ok = writer->Preflight(); !ok) return Fail(ok.error());
  return writer;
}

}  // namespace ostrel::guard
