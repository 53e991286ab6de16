// Running an external program directly (no shell) and reading its output,
// within bounds (a time-out, a context, a cap on what it prints) past which
// the program is killed rather than waited for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"

namespace ostrel::local {

struct ChildOptions {
  std::string dir;                  // working directory; empty: the current one
  std::optional<Duration> timeout;  // absent: wait as long as it takes
  bool capture_stderr = false;      // otherwise stderr goes to /dev/null
  // stdin and stderr stay the caller's (unless stderr is captured), so that
  // the program can prompt; otherwise stdin reads /dev/null.
  bool interactive = false;
  // Its cancellation and deadline end the program as the time-out does.
  const Context* context = nullptr;
  // Standard output past this many bytes ends the program.
  std::optional<size_t> max_output_bytes;
};

// How a run ended: the program exited, a signal ended it, or it was killed
// for one of the run's bounds.
enum class ChildEnd { kExited, kSignalled, kTimedOut, kCancelled, kOutputTooLarge };

struct ChildOutput {
  std::string out;
  std::string err;  // only with capture_stderr
  int exit_code = 0;
  ChildEnd end = ChildEnd::kExited;
  int signal = 0;  // with kSignalled
};

// A program started and not yet waited for, so that the caller can work while
// it runs. The time-out counts from the start. Dropping it unwaited kills and
// reaps the program.
class RunningChild {
 public:
  RunningChild(RunningChild&& other) noexcept;
  RunningChild& operator=(RunningChild&& other) noexcept;
  ~RunningChild();

  // Reads the program's output to the end, or until a bound ends the run, and
  // reaps it; once only. Fails only when it was waited for already.
  Result<ChildOutput> Collect();
  // Collect, with a program that did not exit as a failure ("timed out after
  // D", the signal's name, ...).
  Result<ChildOutput> Wait();
  // Wait, with a non-zero exit status as a failure too ("exit status N",
  // followed by the captured error output when there is some).
  Result<std::string> WaitStdout();

 private:
  friend Result<RunningChild> StartChild(const std::vector<std::string>&, const ChildOptions&);
  RunningChild() = default;
  void Abandon();

  std::string program_;
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<Duration> timeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  const Context* context_ = nullptr;
  std::optional<size_t> max_output_bytes_;
};

// Starts argv[0] (looked up in PATH), with stdin from /dev/null unless the
// run is interactive.
Result<RunningChild> StartChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// StartChild, then Wait. Fails when the program cannot be started, is killed
// by a signal or for one of the run's bounds; a non-zero exit status is
// reported in the output, not as a failure.
Result<ChildOutput> RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// StartChild, then WaitStdout.
Result<std::string> ChildStdout(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace ostrel::local
