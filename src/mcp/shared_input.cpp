#include "mcp/shared_input.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::mcp {

namespace {

// How often a thread waiting on a quiet input looks at its context.
constexpr int kWaitMillis = 100;

// An epoll instance watching `fd` for input, waking one waiter of all that
// watch it alike; -1 where the input cannot be watched so (a regular file).
int ExclusiveWait(int fd) {
  int instance = epoll_create1(EPOLL_CLOEXEC);
  if (instance < 0) return -1;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLEXCLUSIVE;
  event.data.fd = fd;
  if (epoll_ctl(instance, EPOLL_CTL_ADD, fd, &event) != 0) {
    close(instance);
    return -1;
  }
  return instance;
}

}  // namespace

SharedInput::SharedInput(int fd, size_t max_line_bytes) : fd_(fd), reader_(fd, max_line_bytes) {
  for (int& wait : waits_) wait = ExclusiveWait(fd);
}

SharedInput::~SharedInput() {
  for (int wait : waits_) {
    if (wait >= 0) close(wait);
  }
}

bool SharedInput::WaitReadable(size_t slot) const {
  if (waits_[slot] >= 0) {
    epoll_event event;
    int ready = epoll_wait(waits_[slot], &event, 1, kWaitMillis);
    return ready > 0;
  }
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, kWaitMillis) > 0;
}

SharedInput::State SharedInput::Serve(size_t slot, const Context& ctx, const Handler& handle) {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (ended_) return State::kEnded;
    }
    if (ctx.Done()) return State::kStopped;
    if (!WaitReadable(slot)) continue;
    std::lock_guard lock(mu_);
    bool handed = false;
    while (!ended_) {
      LineReader::Line line = reader_.TryNext();
      if (line.kind == LineReader::Line::Kind::kNone) break;
      if (line.kind == LineReader::Line::Kind::kEnd) {
        ended_ = true;
        break;
      }
      handle(std::move(line));
      handed = true;
    }
    if (ended_) return State::kEnded;
    // Woken for a part of a line only: wait for the rest.
    if (handed) return State::kOpen;
  }
}

}  // namespace ostrel::mcp
