// A cancellation context: a deadline and a cancel signal handed down to work
// that may block (HTTP requests, value providers, child processes), and
// where that work may report its progress.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "base/progress_sink.h"

namespace ostrel {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline, never cancelled unless Cancel is called on it.
  static Context Background() { return Context(nullptr, std::nullopt); }

  // A child that ends at `deadline` or when this context ends, whichever is first.
  Context WithDeadline(Clock::time_point deadline) const {
    auto d = deadline_ && *deadline_ < deadline ? *deadline_ : deadline;
    return Context(state_, d, true, progress_);
  }
  Context WithTimeout(Clock::duration timeout) const { return WithDeadline(Clock::now() + timeout); }
  // A child with its own cancel signal (and this context's deadline).
  Context WithCancel() const { return Context(state_, deadline_, true, progress_); }
  // The same context (one cancel signal, one deadline) whose work, and that
  // of its children, reports progress to `sink`.
  Context WithProgress(std::shared_ptr<const ProgressSink> sink) const {
    Context same = *this;
    same.progress_ = std::move(sink);
    return same;
  }
  // Where progress goes; nullptr when nobody watches.
  const ProgressSink* Progress() const { return progress_.get(); }

  void Cancel() const {
    if (state_) state_->cancelled.store(true);
  }
  std::optional<Clock::time_point> Deadline() const { return deadline_; }
  bool DeadlineExceeded() const { return deadline_ && Clock::now() >= *deadline_; }
  bool Cancelled() const {
    for (auto* s = state_.get(); s; s = s->parent.get())
      if (s->cancelled.load()) return true;
    return false;
  }
  bool Done() const { return Cancelled() || DeadlineExceeded(); }
  // Time left before the deadline; nullopt when there is none.
  std::optional<Clock::duration> Remaining() const {
    if (!deadline_) return std::nullopt;
    auto left = *deadline_ - Clock::now();
    return left < Clock::duration::zero() ? Clock::duration::zero() : left;
  }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::shared_ptr<State> parent;
  };
  Context(std::shared_ptr<State> parent, std::optional<Clock::time_point> deadline, bool fresh = false,
          std::shared_ptr<const ProgressSink> progress = nullptr)
      : deadline_(deadline), progress_(std::move(progress)) {
    state_ = std::make_shared<State>();
    state_->parent = fresh ? std::move(parent) : nullptr;
  }

  std::shared_ptr<State> state_;
  std::optional<Clock::time_point> deadline_;
  std::shared_ptr<const ProgressSink> progress_;
};

}  // namespace ostrel
