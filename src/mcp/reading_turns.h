// Two threads sharing one LineReader, taking turns: one reads at a time, and
// keeps reading while what it reads is answered at once. A thread that is
// about to run a tool call gives its turn away first (Pass), so the call runs
// on the thread that read it while the other reads on, and a cancellation or
// a ping that arrives meanwhile is still read and answered.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/context.h"
#include "mcp/line_reader.h"

namespace ostrel::mcp {

class ReadingTurns {
 public:
  explicit ReadingTurns(LineReader& reader) : reader_(reader) {}

  // The next line, read once this thread has the turn (kept from its last
  // line, or waited for). Once the input ended or ctx stopped the reading,
  // every thread gets that end (kEnd or kStopped) without reading.
  LineReader::Line Next(const Context& ctx);
  // Gives the turn to the other thread, which may be waiting for it. A thread
  // that does not have the turn does nothing.
  void Pass();
  // Ends the reading for every thread as a stop would (kStopped), whoever
  // has the turn: for a thread that cannot go on.
  void Stop();

 private:
  LineReader& reader_;
  std::mutex mu_;
  std::condition_variable free_;
  std::optional<std::thread::id> holder_;
  std::optional<LineReader::Line::Kind> ended_;
};

}  // namespace ostrel::mcp
