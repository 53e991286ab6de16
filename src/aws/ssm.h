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
Result<std::string> GetSSMParameter(const Context& ctx, std::string_view name, const Options& options);

// `options` with the shared credentials files switched off.
Options WithoutSharedCredentialsFiles(Options options);

// The `ssm` provider: (context, parameter path) -> value. Stale static keys
// in ~/.aws/credentials often shadow a working SSO profile of the config
// file, so a failed lookup is tried once more without the credentials file;
// when that succeeds a note goes to `notes`. When both fail, the first error
// is the one returned. Keeps no state between calls.
class SSMTokenResolver {
 public:
  // `notes` must outlive the resolver; null means standard error.
  explicit SSMTokenResolver(Options options = {}, std::ostream* notes = nullptr);
  Result<std::string> operator()(const Context& ctx, std::string_view path) const;

 private:
  Options options_;
  std::ostream* notes_;
};

// The provider with the process environment and standard error.
Result<std::string> ssmTokenResolver(const Context& ctx, std::string_view path);

inline constexpr std::string_view kShadowNote =
    "ostrel-kdl-write: note: ignored ~/.aws/credentials (it was shadowing an SSO profile); remove the stale "
    "static keys to silence this";

}  // namespace ostrel::aws
