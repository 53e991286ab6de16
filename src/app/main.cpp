#include <exception>
#include <string>
#include <vector>

#include "app/embedded_pairs.h"
#include "app/entry.h"
#include "app/escaped.h"
#include "app/signal_scope.h"
#include "base/environment.h"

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
