#include "cli/usage_error.h"

#include <memory>

namespace ostrel::cli {

Error NewUsageError(std::string text) { return Error::FromNode(std::make_shared<UsageError>(std::move(text))); }

bool IsUsageError(const Error& err) { return err.As<UsageError>() != nullptr; }

}  // namespace ostrel::cli
