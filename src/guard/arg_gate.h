// The argument gate: refuses argument values that a shell could reinterpret,
// before any of them reach a request.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ostrel::guard {

// "policy: shell metacharacter rejected"; every gate refusal wraps it.
const Error& ErrShellMeta();

// The 15 refused characters: ` $ ; & | < > ( ) { } \ line feed, carriage return, tab.
bool IsShellMeta(char c);

// "policy: shell metacharacter rejected: arg <name> contains '<c>' at index <i>"
// for the first metacharacter (byte index), or success.
Status ValidateArg(std::string_view name, std::string_view value);
Status ValidateArgs(const std::map<std::string, std::string>& named);
// Names the values "<prefix>[<index>]".
Status ValidateArgSlice(std::string_view prefix, const std::vector<std::string>& values);

}  // namespace ostrel::guard
