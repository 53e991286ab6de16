#include "mcp/progress.h"

#include "mcp/message.h"

namespace ostrel::mcp {

ProgressNotifier::ProgressNotifier(Output& out, json::Value token, Context call, std::chrono::milliseconds interval)
    : out_(out), token_(std::move(token)), call_(std::move(call)), interval_(interval) {}

void ProgressNotifier::Report(uint64_t step, std::string_view message) const {
  auto now = Clock::now();
  {
    std::lock_guard lock(mu_);
    // The protocol wants the progress to grow with every notification.
    if (step <= sent_step_ || call_.Cancelled()) return;
    if (sent_step_ > 0 && now - sent_at_ < interval_) return;
    sent_step_ = step;
    sent_at_ = now;
  }
  json::Object params;
  params.Set("progressToken", token_);
  params.Set("progress", static_cast<double>(step));
  params.Set("message", std::string(message));
  out_.Write(NotificationLine("notifications/progress", std::move(params)));
}

}  // namespace ostrel::mcp
