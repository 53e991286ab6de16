/*
 * Fetches an SSM parameter by loading the AWS configuration and handing it to CallGetParameter.
 * ssmTokenResolver runs that lookup up to twice, the second time without the shared credentials
 * files, and writes a note only if the second one succeeds.
 */
#include "aws/ssm.h"

#include <iostream>

#include "aws/config.h"
#include "aws/ssm_client.h"

namespace ostrel::aws {

Result<std::string> getSSMParam(const Context& ctx, std::string_view name, const Options& options) {
  auto config = LoadConfig(ctx, options);
  if (!config) return FailPrefix("load aws config: ", config.error());
  auto value = CallGetParameter(ctx, *config, name, options.HTTPTimeout);
  if (!value) return FailPrefix("ssm get-parameter " + std::string(name) + ": ", value.error());
  // An absent value is an error, whereas a value that is an empty string is returned as a success.
  if (!*value) return Fail("ssm get-parameter returned no value");
  return std::move(**value);
}

Options WithoutSharedCredentialsFiles(Options options) {
  // The list must be present but empty: nullopt would select the default files again. `options` is
  // a copy, so the caller's settings stay unchanged.
  options.SharedCredentialsFiles = std::vector<std::string>{};
  return options;
}

Result<std::string> ssmTokenResolver(const Context& ctx, std::string_view path, const SSMResolverSettings& settings) {
  auto first = getSSMParam(ctx, path, settings.Config);
  if (first) return first;
  // Any failure of the first lookup leads here, whatever its cause.
  auto second = getSSMParam(ctx, path, WithoutSharedCredentialsFiles(settings.Config));
  if (!second) return first;
  std::ostream& notes = settings.Notes != nullptr ? *settings.Notes : std::cerr;
  notes << ShadowNote(settings.Program) << '\n' << std::flush;
  return second;
}

std::string ShadowNote(std::string_view program) {
  return std::string(program) +
         ": note: ignored ~/.aws/credentials (it was shadowing an SSO profile); remove the stale static keys to "
         "silence this";
}

}  // namespace ostrel::aws
