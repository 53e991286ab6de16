// AWS credentials as the signer and the credential chain pass them around.
// The secret parts never go into a message: only `Source` and the key id may.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ostrel::aws {

struct Credentials {
  std::string AccessKeyId;
  std::string SecretAccessKey;
  std::string SessionToken;  // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> Expires;
  std::string Source;  // where they came from, e.g. "environment", "sso"
};

}  // namespace ostrel::aws
