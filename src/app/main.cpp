#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded_pairs.h"
#include "app/entry.h"
#include "app/escaped.h"
#include "app/signal_scope.h"
#include "base/environment.h"
#include "cli/complete.h"
#include "local/repo_slug.h"

namespace {

// Every run waits for git to name its audit log, so git is started before
// anything else: ahead of the C++ runtime's and the program's static
// constructors, which then run beside it. The dynamic loader calls this
// with the process's arguments. A completion request runs no git.
void StartGitFirst(int argc, char** argv, char** /*envp*/) {
  if (argc >= 2 && std::string_view(argv[1]) == ostrel::cli::kCompleteCommand) return;
  ostrel::local::StartRepoAuditSlug();
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kStartGitFirst)(int, char**, char**) = StartGitFirst;

}  // namespace

int main(int argc, char** argv) {
  // Before anything runs: a signal cancels the run rather than ending the
  // process, and the process ends by it once the run has left its audit line.
  ostrel::app::SignalScope signals;
  int status;
  try {
    std::vector<std::string> args(argv, argv + argc);
    status = ostrel::app::Run(args, ostrel::app::EmbeddedPairs(), ostrel::app::BuildVersion(), signals.RunContext(),
                              ostrel::ProcessEnvironment(), ostrel::app::TreeAtEnd::LeaveToExit);
  } catch (...) {
    status = ostrel::app::ReportEscaped(std::current_exception());
  }
  return signals.Exit(status);
}
