// Progress notifications for one tool call whose request asked for them
// (`_meta.progressToken`): what the work reports through its context
// becomes notifications/progress lines, with a progress that only grows, at
// most one per interval, and none once the call is cancelled.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/context.h"
#include "base/progress_sink.h"
#include "json/value.h"
#include "mcp/output.h"

namespace ostrel::mcp {

// A client is not flooded: at most one notification per interval (four a
// second).
inline constexpr std::chrono::milliseconds kProgressInterval{250};

class ProgressNotifier final : public ProgressSink {
 public:
  // `call` is the call's own context: once it is cancelled, nothing more is
  // sent for the call.
  ProgressNotifier(Output& out, json::Value token, Context call,
                   std::chrono::milliseconds interval = kProgressInterval);

  void Report(uint64_t step, std::string_view message) const override;

 private:
  using Clock = std::chrono::steady_clock;

  Output& out_;
  json::Value token_;
  Context call_;
  std::chrono::milliseconds interval_;
  mutable std::mutex mu_;
  mutable uint64_t sent_step_ = 0;
  mutable Clock::time_point sent_at_{};
};

}  // namespace ostrel::mcp
