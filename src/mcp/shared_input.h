// The server's input, read by whichever of its two threads is free. Each
// thread waits on an epoll instance of its own with EPOLLEXCLUSIVE, so a
// message wakes one waiting thread, not both; the woken thread hands every
// line that is complete to the server, in order, while the other thread can
// neither read nor hand over a line. A tool call then runs on the thread that
// read it, and while it runs the other thread is the one a new message wakes:
// a cancellation or a ping is still read and answered, and no call waits for
// another thread to wake before it starts.
//
// An input epoll cannot watch (a regular file) is waited on with poll, which
// wakes both threads; correct, only less frugal.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "mcp/line_reader.h"

namespace ostrel::mcp {

class SharedInput {
 public:
  // Which of the two threads waits: 0 or 1.
  static constexpr size_t kThreads = 2;
  enum class State { kOpen, kEnded, kStopped };
  using Handler = std::function<void(LineReader::Line)>;

  SharedInput(int fd, size_t max_line_bytes);
  ~SharedInput();
  SharedInput(const SharedInput&) = delete;
  SharedInput& operator=(const SharedInput&) = delete;

  // Waits until input arrives for thread `slot`, then hands each line
  // complete by then (kLine or kTooLong) to `handle`, in order, and returns
  // kOpen. kEnded once the input has ended, for every thread from then on
  // (a last line is handed over first); kStopped once ctx ended. The context
  // is looked at while waiting, so a cancel reaches a thread on quiet input.
  State Serve(size_t slot, const Context& ctx, const Handler& handle);

 private:
  // False when the wait timed out (the caller then looks at its context).
  bool WaitReadable(size_t slot) const;

  int fd_;
  int waits_[kThreads] = {-1, -1};  // epoll instances; -1: poll instead
  std::mutex mu_;
  LineReader reader_;
  bool ended_ = false;
};

}  // namespace ostrel::mcp
