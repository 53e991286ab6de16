/*
 * Passes one running slot from call to call: Submit fills it, and RunFrom refills it from the
 * queue or empties it. The mutex guards the slot and the queue, but is not held while a call runs
 * or its answer is written, so Submit and Cancel need not wait for either. A caller handed
 * run_here must call RunFrom, or the slot stays taken and later calls only queue.
 */
#include "mcp/call_queue.h"

#include <algorithm>

namespace ostrel::mcp {

CallQueue::CallQueue(Output& out, size_t maxWaiting) : out_(out), maxWaiting_(maxWaiting) {}

CallQueue::Admission CallQueue::Submit(Job job) {
  std::lock_guard lock(mu_);
  if (!running_) {
    running_ = Running{job.id, job.ctx};
    return Admission{false, std::move(job)};
  }
  if (waiting_.size() >= maxWaiting_) return Admission{true, std::nullopt};
  waiting_.push_back(std::move(job));
  return Admission{};
}

void CallQueue::RunFrom(Job job) {
  for (;;) {
    RunOne(job);
    // The empty check and the reset share one lock. Otherwise a job submitted between them would
    // be queued with no thread left to run it.
    std::lock_guard lock(mu_);
    if (waiting_.empty()) {
      running_.reset();
      return;
    }
    job = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = Running{job.id, job.ctx};
  }
}

void CallQueue::Cancel(const json::Value& id) {
  std::lock_guard lock(mu_);
  if (running_ && running_->id.value == id) {
    running_->cancelled = true;
    running_->ctx.Cancel();
  }
  std::erase_if(waiting_, [&](const Job& job) { return job.id.value == id; });
}

void CallQueue::CancelAll() {
  std::lock_guard lock(mu_);
  if (running_) {
    running_->cancelled = true;
    running_->ctx.Cancel();
  }
  waiting_.clear();
}

void CallQueue::RunOne(Job& job) {
  ToolResult result;
  // Nothing may escape a call: a throw would end the process and with it the
  // calls of everyone else.
  try {
    result = job.run(job.ctx);
  } catch (...) {
    result = ToolResult{"the call failed inside the server", std::nullopt, true, {}};
  }
  bool cancelled = false;
  {
    // This is the last moment a cancellation can suppress the answer.
    std::lock_guard lock(mu_);
    cancelled = running_ && running_->cancelled;
  }
  if (!cancelled) out_.Write(ResultLine(job.id, job.shape ? job.shape(std::move(result)) : ToJson(result)));
}

}  // namespace ostrel::mcp
