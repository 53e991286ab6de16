// Coded errors: failures while a verb runs, carrying a numeric code, a short
// machine-readable kind, a one-line hint and (for the argument gate) a reason.
// The text of a coded error is its cause's text and nothing else.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::guard {

namespace kind {
inline constexpr std::string_view kPolicyDenied = "policy_denied";
inline constexpr std::string_view kUpstreamFailed = "upstream_failed";
inline constexpr std::string_view kActionFailed = "action_failed";
inline constexpr std::string_view kActionRolledBack = "action_rolled_back";
inline constexpr std::string_view kCanaryBlind = "canary_blind";
inline constexpr std::string_view kCanaryDegraded = "canary_degraded";
inline constexpr std::string_view kActionTimeout = "action_timeout";
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kUserError = "user_error";
}  // namespace kind

namespace code {
inline constexpr int kFailWhen = 1;
inline constexpr int kPolicyDenied = 2;
inline constexpr int kUpstream = 3;
inline constexpr int kInternal = 4;
inline constexpr int kUserError = 5;
}  // namespace code

class CodedError final : public ErrorNode {
 public:
  CodedError(int code, std::string kind, Error cause, std::string hint, std::string reason)
      : ErrorNode(cause.Text(), cause),
        code_(code),
        kind_(std::move(kind)),
        hint_(std::move(hint)),
        reason_(std::move(reason)) {}

  int Code() const { return code_; }
  const std::string& Kind() const { return kind_; }
  const std::string& HintText() const { return hint_; }
  const std::string& Reason() const { return reason_; }

 private:
  int code_;
  std::string kind_;
  std::string hint_;
  std::string reason_;
};

// The only constructor of a coded error; the reason starts empty.
Error NewCoded(int code, std::string_view kind, Error cause, std::string_view hint);
// The same coded error with its reason set. An absent error stays absent; an
// error that is not coded at its top is returned unchanged.
Error WithReason(const Error& err, std::string_view reason);
// The first coded error in the chain, or nullptr.
inline const CodedError* AsCoded(const Error& err) { return err.As<CodedError>(); }

}  // namespace ostrel::guard
