#include "mcp/worker.h"

#include <algorithm>

#include "mcp/message.h"

namespace ostrel::mcp {

Worker::Worker(Output& out, size_t maxWaiting) : out_(out), maxWaiting_(maxWaiting), thread_([this] { Loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool Worker::Submit(RequestId id, ToolHost::Run run, Context ctx, Shape shape) {
  {
    std::lock_guard lock(mu_);
    if (waiting_.size() >= maxWaiting_) return false;
    waiting_.push_back(Job{std::move(id), std::move(run), std::move(ctx), std::move(shape)});
  }
  wake_.notify_all();
  return true;
}

void Worker::Cancel(const json::Value& id) {
  std::lock_guard lock(mu_);
  if (running_ && running_->id.value == id) {
    runningCancelled_ = true;
    running_->ctx.Cancel();
  }
  std::erase_if(waiting_, [&](const Job& job) { return job.id.value == id; });
}

void Worker::CancelAll() {
  std::lock_guard lock(mu_);
  if (running_) {
    runningCancelled_ = true;
    running_->ctx.Cancel();
  }
  waiting_.clear();
}

void Worker::Loop() {
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = Job{job->id, nullptr, job->ctx, nullptr};
      runningCancelled_ = false;
    }
    RunOne(*job);
  }
}

void Worker::RunOne(Job& job) {
  ToolResult result;
  // Nothing may escape the worker's thread: a throw would end the process
  // and with it the calls of everyone else.
  try {
    result = job.run(job.ctx);
  } catch (...) {
    result = ToolResult{"the call failed inside the server", std::nullopt, true, {}};
  }
  bool cancelled = false;
  {
    std::lock_guard lock(mu_);
    cancelled = runningCancelled_;
    running_.reset();
  }
  if (!cancelled) out_.Write(ResultLine(job.id, job.shape ? job.shape(std::move(result)) : ToJson(result)));
}

}  // namespace ostrel::mcp
