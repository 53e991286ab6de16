// credential_process: an external command that prints credentials as JSON.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "aws/credentials.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

// Splits a command line into argv the way the AWS CLI does on POSIX (shell
// word rules without expansion, base/shell_words.h): blanks and line ends
// separate words, single quotes keep everything, double quotes allow \" \\
// \$ \` and an escaped line end, a backslash outside quotes escapes the next
// character.
Result<std::vector<std::string>> SplitCommandLine(std::string_view command);

// Parses the command's output: {"Version": 1, "AccessKeyId", "SecretAccessKey",
// "SessionToken"?, "Expiration"?}. Expired credentials are refused.
Result<Credentials> ParseProcessCredentials(std::string_view output, std::chrono::system_clock::time_point now);

// Runs the command without a shell (stdin and stderr stay the caller's, so a
// helper can prompt) and parses what it prints. Bounded by the context and `limit`.
Result<Credentials> RunCredentialProcess(const Context& ctx, std::string_view command, std::chrono::milliseconds limit);

}  // namespace ostrel::aws
