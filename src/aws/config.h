// The AWS configuration an SSM call needs: profile, region, endpoint and
// credentials, resolved from the environment and the shared files in the
// order the AWS SDKs document.
#pragma once

#include <string>

#include "aws/credentials.h"
#include "aws/ini_file.h"
#include "aws/options.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

// The settings of one profile, from both shared files.
struct ProfileSettings {
  std::string Name;
  bool Found = false;           // present in at least one file
  IniSection FromCredentials;   // [NAME] of the shared credentials file(s)
  IniSection FromConfig;        // [profile NAME] (or [default]) of the config file(s)
  IniFile ConfigFile;           // the whole config, for [sso-session NAME]
};

struct AwsConfig {
  std::string Profile;
  std::string Region;
  std::string Endpoint;  // base URL of the SSM service
  Credentials Creds;
};

// Reads the profile named by AWS_PROFILE (else "default") from the files
// `options` selects.
Result<ProfileSettings> LoadProfile(const Options& options);

// Region: AWS_REGION, AWS_DEFAULT_REGION, then the profile's region.
Result<std::string> ResolveRegion(const Options& options, const ProfileSettings& profile);

// AWS_ENDPOINT_URL_<SERVICE>, AWS_ENDPOINT_URL, the profile's endpoint_url
// (the three passed over when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is true),
// else https://<service>.<region>.amazonaws.com.
std::string ResolveEndpoint(const Options& options, const ProfileSettings& profile, std::string_view service,
                            std::string_view region);

// The credential chain; the first source that is configured decides (its
// failure is not passed over for a later source).
Result<Credentials> ResolveCredentials(const Context& ctx, const Options& options, const ProfileSettings& profile);

// Everything above, for the SSM service.
Result<AwsConfig> LoadConfig(const Context& ctx, const Options& options);

}  // namespace ostrel::aws
