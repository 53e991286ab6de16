// Reading one SSM parameter (GetParameter with decryption), and the `ssm`
// value provider built on it.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "aws/options.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

// Loads the AWS configuration afresh and returns the parameter's value
// unchanged. Errors: "load aws config: ...", "ssm get-parameter <name>: ...",
// "ssm get-parameter returned no value".
Result<std::string> getSSMParam(const Context& ctx, std::string_view name, const Options& options);

// `options` with the shared credentials files switched off.
Options WithoutSharedCredentialsFiles(Options options);

// What the `ssm` provider is given by the program that registers it.
struct SSMResolverSettings {
  Options Config;
  // Starts the note, as every line the program writes to standard error does.
  std::string Program;
  // Where the note goes; null means standard error. Must outlive the calls.
  std::ostream* Notes = nullptr;
};

// The `ssm` provider: (context, parameter path) -> value. Stale static keys
// in ~/.aws/credentials often shadow a working SSO profile of the config
// file, so a failed lookup is tried once more without the credentials file;
// when that succeeds ShadowNote goes to the notes. When both fail, the first
// error is the one returned. Keeps no state between calls.
Result<std::string> ssmTokenResolver(const Context& ctx, std::string_view path, const SSMResolverSettings& settings);

// The note of a lookup that worked only without ~/.aws/credentials, without
// its newline.
std::string ShadowNote(std::string_view program);

}  // namespace ostrel::aws
