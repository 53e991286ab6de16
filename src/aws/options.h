// What a caller may change about how the AWS configuration is loaded. The
// defaults follow the AWS SDKs: the process environment, ~/.aws/config and
// ~/.aws/credentials (or the files the environment names).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.h"

namespace ostrel::aws {

struct Options {
  // The variables the configuration is read from; null reads the process's
  // own. Whoever sets it keeps it alive while these options are used. As in
  // the SDKs, a variable set to the empty text counts as unset (NonEmpty).
  const Environment* Env = nullptr;
  // Shared credentials files; nullopt = AWS_SHARED_CREDENTIALS_FILE or
  // ~/.aws/credentials, an empty list = read none.
  std::optional<std::vector<std::string>> SharedCredentialsFiles;
  // Shared config files; nullopt = AWS_CONFIG_FILE or ~/.aws/config.
  std::optional<std::vector<std::string>> SharedConfigFiles;
  // Base URL of the SSO portal; empty = AWS_ENDPOINT_URL_SSO or
  // https://portal.sso.<sso_region>.amazonaws.com.
  std::string SSOPortalEndpoint;
  // Upper bound of one HTTP exchange when the context allows longer.
  std::chrono::milliseconds HTTPTimeout{std::chrono::seconds(30)};
  // Upper bound of one credential_process run.
  std::chrono::milliseconds ProcessTimeout{std::chrono::minutes(1)};
};

// The environment `options` reads.
const Environment& EnvironmentOf(const Options& options);

// "~/x" -> "<home>/x"; other paths unchanged.
std::string ExpandHome(const Environment& env, const std::string& path);

}  // namespace ostrel::aws
