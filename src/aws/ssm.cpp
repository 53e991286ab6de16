#include "aws/ssm.h"

#include <iostream>

#include "aws/config.h"
#include "aws/ssm_client.h"

namespace ostrel::aws {

Result<std::string> GetSSMParameter(const Context& ctx, std::string_view name, const Options& options) {
  auto config = LoadConfig(ctx, options);
  if (!config) return FailPrefix("load aws config: ", config.error());
  auto value = CallGetParameter(ctx, *config, name, options.HTTPTimeout);
  if (!value) return FailPrefix("ssm get-parameter " + std::string(name) + ": ", value.error());
  if (!*value) return Fail("ssm get-parameter returned no value");
  return std::move(**value);
}

Options WithoutSharedCredentialsFiles(Options options) {
  options.SharedCredentialsFiles = std::vector<std::string>{};
  return options;
}

SSMTokenResolver::SSMTokenResolver(Options options, std::ostream* notes)
    : options_(std::move(options)), notes_(notes ? notes : &std::cerr) {}

Result<std::string> SSMTokenResolver::operator()(const Context& ctx, std::string_view path) const {
  auto first = GetSSMParameter(ctx, path, options_);
  if (first) return first;
  auto second = GetSSMParameter(ctx, path, WithoutSharedCredentialsFiles(options_));
  if (!second) return first;
  *notes_ << kShadowNote << '\n' << std::flush;
  return second;
}

Result<std::string> ssmTokenResolver(const Context& ctx, std::string_view path) {
  return SSMTokenResolver()(ctx, path);
}

}  // namespace ostrel::aws
