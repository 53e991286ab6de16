/*
 * Draws a short-lived status line: the constructor decides where reports go, Show limits how often
 * the line is redrawn, and the destructor wipes whatever was drawn so that later output starts on
 * a clean line.
 */
#include "engine/action/progress.h"

#include <unistd.h>

#include <iostream>

namespace ostrel::engine {

namespace {
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr char kClearLine[] = "\r\033[K";
}  // namespace

ProgressLine::ProgressLine(const cli::Invocation& inv, const Context& ctx) : sink_(ctx.Progress()) {
  // Both tests matter: `inv` may write to another stream even while the process has a terminal.
  if (&inv.Err() == &std::cerr && isatty(STDERR_FILENO) == 1) err_ = &inv.Err();
}

ProgressLine::~ProgressLine() {
  if (shown_) *err_ << kClearLine << std::flush;
}

void ProgressLine::Show(uint64_t step, const std::string& text) {
  // The sink keeps its own pace.
  if (sink_) sink_->Report(step, text);
  if (!err_) return;
  auto now = clock::now();
  // The first draw waits only for the quiet second; the redraw interval counts from then on.
  if (now - start_ < kQuietFor || (shown_ && now - drawn_ < kRedrawEvery)) return;
  *err_ << kClearLine << text << std::flush;
  drawn_ = now;
  shown_ = true;
}

}  // namespace ostrel::engine
