// Constructors for the classified errors of the evaluator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "jmespath/jmespath.h"

namespace ostrel::jmespath {

Error MakeError(ErrorKind kind, std::string text);

// "syntax error at position N: <what>"; positions count bytes from 0.
Error SyntaxError(size_t position, std::string_view what);

inline std::unexpected<Error> Fail(ErrorKind kind, std::string text) {
  return std::unexpected(MakeError(kind, std::move(text)));
}

}  // namespace ostrel::jmespath
