// Role credentials from an AWS IAM Identity Center (SSO) login: the cached
// access token that `aws sso login` leaves behind, exchanged at the SSO portal.
#pragma once

#include <string>

#include "aws/credentials.h"
#include "aws/options.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

struct SSOSettings {
  std::string SessionName;  // empty for the legacy form
  std::string StartURL;
  std::string Region;  // sso_region
  std::string AccountId;
  std::string RoleName;
};

// ~/.aws/sso/cache/<sha1 of the session name, or of the start URL>.json
std::string SSOCachePath(const Options& options, const SSOSettings& sso);

// Reads the cached token (refusing an expired one) and calls GetRoleCredentials.
Result<Credentials> FetchSSOCredentials(const Context& ctx, const Options& options, const SSOSettings& sso);

}  // namespace ostrel::aws
