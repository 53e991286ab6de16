#include "aws/config.h"

#include <cctype>

#include "aws/credential_process.h"
#include "aws/sso.h"
#include "base/quote.h"

namespace ostrel::aws {
namespace {

std::vector<std::string> FilesOrDefault(const Environment& env, const std::optional<std::vector<std::string>>& chosen,
                                        const char* variable, const char* fallback) {
  std::vector<std::string> files;
  if (chosen) {
    files = *chosen;
  } else {
    files.push_back(NonEmpty(env, variable).value_or(fallback));
  }
  for (auto& f : files) f = ExpandHome(env, f);
  return files;
}

Result<std::vector<IniFile>> LoadAll(const std::vector<std::string>& paths) {
  std::vector<IniFile> files;
  for (const auto& path : paths) {
    auto file = LoadIni(path);
    if (!file) return Fail(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

// Merges each file's section `title` into `into`; the later file wins per key.
void MergeSection(const std::vector<IniFile>& files, const std::string& title, IniSection& into, bool& found) {
  for (const auto& file : files) {
    if (auto it = file.find(title); it != file.end()) {
      found = true;
      for (const auto& [k, v] : it->second) into[k] = v;
    }
  }
}

// Every section of the files, the later file winning per key.
IniFile MergeFiles(const std::vector<IniFile>& files) {
  IniFile whole;
  for (const auto& file : files) {
    for (const auto& [section, keys] : file) {
      for (const auto& [k, v] : keys) whole[section][k] = v;
    }
  }
  return whole;
}

std::string Get(const IniSection& section, const std::string& key) {
  auto it = section.find(key);
  return it == section.end() ? std::string() : it->second;
}

std::optional<Credentials> StaticKeys(const IniSection& section, std::string source) {
  Credentials creds;
  creds.AccessKeyId = Get(section, "aws_access_key_id");
  creds.SecretAccessKey = Get(section, "aws_secret_access_key");
  creds.SessionToken = Get(section, "aws_session_token");
  creds.Source = std::move(source);
  if (creds.AccessKeyId.empty() || creds.SecretAccessKey.empty()) return std::nullopt;
  return creds;
}

std::optional<Credentials> EnvironmentKeys(const Environment& env) {
  auto id = NonEmpty(env, "AWS_ACCESS_KEY_ID");
  auto secret = NonEmpty(env, "AWS_SECRET_ACCESS_KEY");
  if (!id || !secret) return std::nullopt;
  return Credentials{*id, *secret, NonEmpty(env, "AWS_SESSION_TOKEN").value_or(""), std::nullopt, "environment"};
}

// The sso_* settings of the profile, either through [sso-session NAME] or
// the legacy keys on the profile itself; nullopt when the profile has none.
Result<std::optional<SSOSettings>> SSOFromProfile(const ProfileSettings& profile) {
  const IniSection& p = profile.FromConfig;
  SSOSettings sso;
  sso.AccountId = Get(p, "sso_account_id");
  sso.RoleName = Get(p, "sso_role_name");
  sso.SessionName = Get(p, "sso_session");
  if (!sso.SessionName.empty()) {
    auto it = profile.ConfigFile.find("sso-session " + sso.SessionName);
    if (it == profile.ConfigFile.end())
      return Fail("profile " + Quote(profile.Name) + " names sso_session " + Quote(sso.SessionName) +
                  " but the config has no [sso-session " + sso.SessionName + "]");
    sso.StartURL = Get(it->second, "sso_start_url");
    sso.Region = Get(it->second, "sso_region");
    return std::optional(sso);
  }
  sso.StartURL = Get(p, "sso_start_url");
  sso.Region = Get(p, "sso_region");
  if (sso.StartURL.empty()) return std::optional<SSOSettings>();
  return std::optional(sso);
}

}  // namespace

Result<ProfileSettings> LoadProfile(const Options& options) {
  const Environment& env = EnvironmentOf(options);
  ProfileSettings profile;
  auto named = NonEmpty(env, "AWS_PROFILE");
  profile.Name = named.value_or("default");
  auto credentials_files =
      FilesOrDefault(env, options.SharedCredentialsFiles, "AWS_SHARED_CREDENTIALS_FILE", "~/.aws/credentials");
  auto config_files = FilesOrDefault(env, options.SharedConfigFiles, "AWS_CONFIG_FILE", "~/.aws/config");

  auto credentials = LoadAll(credentials_files);
  if (!credentials) return Fail(credentials.error());
  MergeSection(*credentials, profile.Name, profile.FromCredentials, profile.Found);
  auto config = LoadAll(config_files);
  if (!config) return Fail(config.error());
  // [default] and [profile default] both name the default profile.
  if (profile.Name == "default") {
    MergeSection(*config, "default", profile.FromConfig, profile.Found);
    MergeSection(*config, "profile default", profile.FromConfig, profile.Found);
  } else {
    MergeSection(*config, "profile " + profile.Name, profile.FromConfig, profile.Found);
  }
  profile.ConfigFile = MergeFiles(*config);
  if (named && !profile.Found) return Fail("profile " + Quote(profile.Name) + " is not in the shared config or credentials files");
  return profile;
}

Result<std::string> ResolveRegion(const Options& options, const ProfileSettings& profile) {
  const Environment& env = EnvironmentOf(options);
  if (auto r = NonEmpty(env, "AWS_REGION")) return *r;
  if (auto r = NonEmpty(env, "AWS_DEFAULT_REGION")) return *r;
  if (auto r = Get(profile.FromConfig, "region"); !r.empty()) return r;
  return Fail("no AWS region: set AWS_REGION or region in profile " + Quote(profile.Name));
}

std::string ResolveEndpoint(const Options& options, const ProfileSettings& profile, std::string_view service,
                            std::string_view region) {
  const Environment& env = EnvironmentOf(options);
  auto ignore = NonEmpty(env, "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS");
  if (!ignore || (*ignore != "true" && *ignore != "TRUE")) {
    std::string variable = "AWS_ENDPOINT_URL_";
    for (char c : service) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto e = NonEmpty(env, variable)) return *e;
    if (auto e = NonEmpty(env, "AWS_ENDPOINT_URL")) return *e;
    if (auto e = Get(profile.FromConfig, "endpoint_url"); !e.empty()) return e;
  }
  return "https://" + std::string(service) + "." + std::string(region) + ".amazonaws.com";
}

Result<Credentials> ResolveCredentials(const Context& ctx, const Options& options, const ProfileSettings& profile) {
  if (auto creds = EnvironmentKeys(EnvironmentOf(options))) return *creds;
  if (auto creds = StaticKeys(profile.FromCredentials, "shared credentials file")) return *creds;
  if (auto creds = StaticKeys(profile.FromConfig, "shared config file")) return *creds;
  std::string process = Get(profile.FromCredentials, "credential_process");
  if (process.empty()) process = Get(profile.FromConfig, "credential_process");
  if (!process.empty()) return RunCredentialProcess(ctx, process, options.ProcessTimeout);
  auto sso = SSOFromProfile(profile);
  if (!sso) return Fail(sso.error());
  if (*sso) return FetchSSOCredentials(ctx, options, **sso);
  if (!Get(profile.FromConfig, "role_arn").empty() || !Get(profile.FromCredentials, "role_arn").empty())
    return Fail("profile " + Quote(profile.Name) + " uses role_arn (assume role), which is not supported");
  return Fail("no AWS credentials: none in the environment, and profile " + Quote(profile.Name) +
              " has no static keys, credential_process or SSO settings");
}

Result<AwsConfig> LoadConfig(const Context& ctx, const Options& options) {
  auto profile = LoadProfile(options);
  if (!profile) return Fail(profile.error());
  auto region = ResolveRegion(options, *profile);
  if (!region) return Fail(region.error());
  auto creds = ResolveCredentials(ctx, options, *profile);
  if (!creds) return Fail(creds.error());
  AwsConfig config;
  config.Profile = profile->Name;
  config.Region = *region;
  config.Endpoint = ResolveEndpoint(options, *profile, "ssm", *region);
  config.Creds = std::move(*creds);
  return config;
}

}  // namespace ostrel::aws
