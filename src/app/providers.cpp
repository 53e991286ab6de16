#include "app/providers.h"

#include "aws/ssm.h"

namespace ostrel::app {

policy::ProviderRegistry programProviders() {
  aws::SSMTokenResolver resolver;
  return {{"ssm", [resolver](const Context& ctx, const std::string& path) { return resolver(ctx, path); }}};
}

}  // namespace ostrel::app
