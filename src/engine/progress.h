// A one-line note on a terminal's standard error for runs that take a while
// (collections paging, polls waiting), redrawn in place. Nothing is drawn
// when standard error is not a terminal, so pipes and logs never see it.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "cli/invocation.h"

namespace ostrel::engine {

class ProgressLine {
 public:
  // Draws only when `inv` writes to the process's standard error and that
  // is a terminal.
  explicit ProgressLine(const cli::Invocation& inv);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows `text` once the run has lasted about a second, at most ten times a
  // second.
  void Show(const std::string& text);

 private:
  using clock = std::chrono::steady_clock;
  std::ostream* err_ = nullptr;  // null: never draw
  clock::time_point start_ = clock::now();
  clock::time_point drawn_{};
  bool shown_ = false;
};

}  // namespace ostrel::engine
