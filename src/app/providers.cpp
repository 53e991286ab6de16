/*
 * Registers the `ssm` provider as a closure holding its own copy of the settings, which therefore
 * outlives the registering call.
 */
#include "app/providers.h"

#include "app/program_name.h"
#include "aws/ssm.h"

namespace ostrel::app {

policy::ProviderRegistry ProgramProviders() {
  aws::SSMResolverSettings settings{.Program = std::string(kProgramName)};
  return {{"ssm", [settings](const Context& ctx, const std::string& path) {
             return aws::ssmTokenResolver(ctx, path, settings);
           }}};
}

}  // namespace ostrel::app
