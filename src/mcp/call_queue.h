// The server's tool calls: run one at a time, in the order received, each
// answered unless it was cancelled (the protocol wants no answer to a
// cancelled request). A call has no thread of its own: it runs on the thread
// that read it when none runs, and otherwise waits in the queue for the
// thread that runs the one before it. So a call starts without a wake-up of
// another thread, which is most of what a call to a nearby server costs.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "json/value.h"
#include "mcp/message.h"
#include "mcp/output.h"
#include "mcp/server.h"

namespace ostrel::mcp {

class CallQueue {
 public:
  // The answer's `result` for what a call returned, in the shape of the
  // revision the call was made in.
  using Shape = std::function<json::Value(ToolResult)>;

  struct Job {
    RequestId id;
    ToolHost::Run run;
    Context ctx;
    Shape shape;
  };

  // What became of a submitted call.
  struct Admission {
    // maxWaiting calls already wait: the call was not taken.
    bool busy = false;
    // None ran: the caller runs it, with RunFrom, on its own thread.
    std::optional<Job> run_here;
  };

  CallQueue(Output& out, size_t maxWaiting);
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  Admission Submit(Job job);
  // Runs a call Submit handed back, then the calls queued behind it, one
  // after another, answering each; returns once none is left.
  void RunFrom(Job job);
  // Cancels the call with that id, running or waiting; unknown ids are
  // ignored, as the protocol allows (the call may have just finished).
  void Cancel(const json::Value& id);
  // Cancels the running call and drops the waiting ones.
  void CancelAll();

 private:
  // The running call as Cancel sees it.
  struct Running {
    RequestId id;
    Context ctx;
    bool cancelled = false;
  };

  void RunOne(Job& job);

  Output& out_;
  size_t maxWaiting_;
  std::mutex mu_;
  std::deque<Job> waiting_;
  std::optional<Running> running_;
};

}  // namespace ostrel::mcp
