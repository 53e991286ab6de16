// A one-line note on a terminal's standard error for runs that take a while
// (collections paging, polls waiting), redrawn in place. Nothing is drawn
// when standard error is not a terminal, so pipes and logs never see it.
// The same reports go to the context's progress sink when it has one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "base/context.h"
#include "cli/invocation.h"

namespace ostrel::engine {

class ProgressLine {
 public:
  // Draws only when `inv` writes to the process's standard error and that
  // is a terminal; reports to `ctx`'s progress sink in any case.
  ProgressLine(const cli::Invocation& inv, const Context& ctx);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows `text` once the run has lasted about a second, at most ten times a
  // second; `step` (pages or requests so far) grows with every call.
  void Show(uint64_t step, const std::string& text);

 private:
  using clock = std::chrono::steady_clock;
  std::ostream* err_ = nullptr;  // null: never draw
  const ProgressSink* sink_ = nullptr;
  clock::time_point start_ = clock::now();
  clock::time_point drawn_{};
  bool shown_ = false;
};

}  // namespace ostrel::engine
