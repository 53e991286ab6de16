#include "aws/credential_process.h"

#include "aws/json_member.h"
#include "aws/timestamp.h"
#include "base/quote.h"
#include "base/shell_words.h"
#include "json/parse.h"
#include "local/child_process.h"

namespace ostrel::aws {
namespace {

constexpr size_t kMaxOutputBytes = 1 << 20;

// Why the helper's run failed, or empty when it exited with status 0.
std::string FailureText(const local::ChildOutput& run) {
  switch (run.end) {
    case local::ChildEnd::kExited:
      return run.exit_code == 0 ? std::string() : "exit status " + std::to_string(run.exit_code);
    case local::ChildEnd::kSignalled: return "killed by signal " + std::to_string(run.signal);
    case local::ChildEnd::kTimedOut: return "timed out";
    case local::ChildEnd::kCancelled: return "context canceled";
    case local::ChildEnd::kOutputTooLarge: return "output larger than 1 MiB";
  }
  return "ended abnormally";
}

}  // namespace

Result<std::vector<std::string>> SplitCommandLine(std::string_view command) {
  // A POSIX shell's blanks include line ends, and inside double quotes its
  // backslash escapes $, ` and a newline too.
  static constexpr ShellWordRules kRules{.blanks = " \t\n\r", .double_quote_escapes = "\"\\$`\n"};
  auto words = SplitShellWords(command, kRules);
  if (words) return std::move(*words);
  switch (words.error()) {
    case ShellWordsFault::kUnclosedSingleQuote:
    case ShellWordsFault::kUnclosedDoubleQuote: return Fail("no closing quotation");
    case ShellWordsFault::kTrailingBackslash: return Fail("no escaped character");
    case ShellWordsFault::kEmpty: break;
  }
  return Fail("empty command");
}

Result<Credentials> ParseProcessCredentials(std::string_view output, std::chrono::system_clock::time_point now) {
  // The parser's own message may quote the input, which holds the secret.
  auto doc = json::Parse(output);
  if (!doc || !doc->is_object()) return Fail("output is not a JSON object");
  const json::Value* version = doc->Find("Version");
  if (version == nullptr || !version->is_number() || version->as_number() != 1)
    return Fail("unsupported Version (want 1)");
  Credentials creds;
  creds.AccessKeyId = TextMember(*doc, "AccessKeyId");
  creds.SecretAccessKey = TextMember(*doc, "SecretAccessKey");
  creds.SessionToken = TextMember(*doc, "SessionToken");
  creds.Source = "credential_process";
  if (creds.AccessKeyId.empty()) return Fail("output has no AccessKeyId");
  if (creds.SecretAccessKey.empty()) return Fail("output has no SecretAccessKey");
  if (auto expiration = TextMember(*doc, "Expiration"); !expiration.empty()) {
    auto when = ParseTimestamp(expiration);
    if (!when) return Fail("Expiration " + Quote(expiration) + " is not an RFC 3339 time");
    if (*when <= now) return Fail("returned expired credentials (Expiration " + expiration + ")");
    creds.Expires = when;
  }
  return creds;
}

Result<Credentials> RunCredentialProcess(const Context& ctx, std::string_view command, std::chrono::milliseconds limit) {
  auto argv = SplitCommandLine(command);
  if (!argv) return FailPrefix("credential_process: ", argv.error());
  local::ChildOptions options;
  options.timeout = limit;
  options.interactive = true;
  options.context = &ctx;
  options.max_output_bytes = kMaxOutputBytes;
  auto child = local::StartChild(*argv, options);
  if (!child) return FailPrefix("credential_process: ", child.error());
  auto run = child->Collect();
  if (!run) return FailPrefix("credential_process: ", run.error());
  if (auto failure = FailureText(*run); !failure.empty()) return Fail("credential_process: " + failure);
  auto creds = ParseProcessCredentials(run->out, std::chrono::system_clock::now());
  if (!creds) return FailPrefix("credential_process: ", creds.error());
  return creds;
}

}  // namespace ostrel::aws
