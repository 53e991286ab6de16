// The worker that runs tool calls one at a time, in the order received, and
// answers each unless it was cancelled: the protocol wants no answer to a
// cancelled request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/context.h"
#include "json/value.h"
#include "mcp/message.h"
#include "mcp/output.h"
#include "mcp/server.h"

namespace ostrel::mcp {

class Worker {
 public:
  // The answer's `result` for what a call returned, in the shape of the
  // revision the call was made in.
  using Shape = std::function<json::Value(ToolResult)>;

  Worker(Output& out, size_t maxWaiting);
  // Runs and answers what was submitted, then stops.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a call; false when maxWaiting calls already wait.
  bool Submit(RequestId id, ToolHost::Run run, Context ctx, Shape shape);
  // Cancels the call with that id, running or waiting; unknown ids are
  // ignored, as the protocol allows (the call may have just finished).
  void Cancel(const json::Value& id);
  // Cancels the running call and drops the waiting ones.
  void CancelAll();

 private:
  struct Job {
    RequestId id;
    ToolHost::Run run;
    Context ctx;
    Shape shape;
  };

  void Loop();
  void RunOne(Job& job);

  Output& out_;
  size_t maxWaiting_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::optional<Job> running_;
  bool runningCancelled_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel::mcp
