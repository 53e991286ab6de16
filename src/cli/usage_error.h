// A command line that names no command, an unknown flag or a bad flag value.
// Nothing ran; the text says what was wrong and where to find help.
#pragma once

#include <string>

#include "base/error.h"

namespace ostrel::cli {

class UsageError final : public ErrorNode {
 public:
  explicit UsageError(std::string text) : ErrorNode(std::move(text), Error()) {}
};

Error NewUsageError(std::string text);
bool IsUsageError(const Error& err);

}  // namespace ostrel::cli
