// The SSM GetParameter call itself, given a resolved configuration.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "aws/config.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

// The parameter's value; nullopt when the reply carries no value. Service
// errors read "https response error StatusCode: 400, RequestID: <id>,
// <ErrorType>: <message>".
Result<std::optional<std::string>> CallGetParameter(const Context& ctx, const AwsConfig& config, std::string_view name,
                                                    std::chrono::milliseconds limit);

}  // namespace ostrel::aws
