// What a caller may change about how the AWS configuration is loaded. The
// defaults follow the AWS SDKs: the process environment, ~/.aws/config and
// ~/.aws/credentials (or the files the environment names).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::aws {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct Options {
  // Environment lookup; unset reads the process environment. Tests inject one.
  EnvLookup Getenv;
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

// A variable's value; unset and empty both read as nullopt, as in the SDKs.
std::optional<std::string> LookupEnv(const Options& options, std::string_view name);

// The user's home directory: HOME, else the password database.
std::string HomeDir(const Options& options);

// "~/x" -> "<home>/x"; other paths unchanged.
std::string ExpandHome(const Options& options, const std::string& path);

}  // namespace ostrel::aws
