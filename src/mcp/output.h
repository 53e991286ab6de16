// The server's side of standard output: whole lines, one writer at a time,
// so that answers from the server's two threads (a call's, and those of what
// is read while it runs) never interleave.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "base/context.h"

namespace ostrel::mcp {

class Output {
 public:
  // `broken` is cancelled when a write fails: the client has gone, and what
  // runs for it can stop.
  Output(int fd, Context broken) : fd_(fd), brokenSignal_(std::move(broken)) {}

  // Writes the whole line; false once the output is broken, and every later
  // write is then skipped.
  bool Write(std::string_view line);
  bool Broken() const { return broken_.load(); }

 private:
  std::mutex mu_;
  int fd_;
  Context brokenSignal_;
  std::atomic<bool> broken_{false};
};

}  // namespace ostrel::mcp
