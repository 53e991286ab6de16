#include "mcp/reading_turns.h"

namespace ostrel::mcp {

LineReader::Line ReadingTurns::Next(const Context& ctx) {
  const auto self = std::this_thread::get_id();
  {
    std::unique_lock lock(mu_);
    free_.wait(lock, [&] { return ended_ || !holder_ || *holder_ == self; });
    if (ended_) return LineReader::Line{*ended_, ""};
    holder_ = self;
  }
  // Only the holder reads, so the reader needs no lock of its own.
  LineReader::Line line = reader_.Next(ctx);
  if (line.kind == LineReader::Line::Kind::kEnd || line.kind == LineReader::Line::Kind::kStopped) {
    {
      std::lock_guard lock(mu_);
      ended_ = line.kind;
      holder_.reset();
    }
    free_.notify_all();
  }
  return line;
}

void ReadingTurns::Pass() {
  {
    std::lock_guard lock(mu_);
    if (holder_ != std::this_thread::get_id()) return;
    holder_.reset();
  }
  free_.notify_one();
}

void ReadingTurns::Stop() {
  {
    std::lock_guard lock(mu_);
    if (!ended_) ended_ = LineReader::Line::Kind::kStopped;
    holder_.reset();
  }
  free_.notify_all();
}

}  // namespace ostrel::mcp
