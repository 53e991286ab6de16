// Whole-value shell patterns for scope restrictions. The rules are the
// restriction language's own, not fnmatch's: `*` matches any run of
// characters but "/", `?` one character but "/", `[...]` one character of a
// set or range (only `[^...]` negates; `!` is a member like any other), a
// backslash makes the next character literal, and a malformed pattern (an
// unclosed or empty set, a dangling backslash or range) matches nothing.
#pragma once

#include <string_view>

namespace ostrel::engine {

bool GlobMatch(std::string_view pattern, std::string_view value);

// False for a malformed pattern, which matches nothing.
bool GlobWellFormed(std::string_view pattern);

}  // namespace ostrel::engine
