// The value providers this program registers beside the built-ins.
#pragma once

#include "policy/value_source.h"

namespace ostrel::app {

// Exactly one entry: `ssm`, reading AWS SSM parameters through the standard
// AWS configuration and credential chain.
policy::ProviderRegistry ProgramProviders();

}  // namespace ostrel::app
