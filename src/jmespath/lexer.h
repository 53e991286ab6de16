// Splits an expression into tokens.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "jmespath/token.h"

namespace ostrel::jmespath {

// The tokens of `text`, ending with one Eof token; a syntax error for a
// character or a literal that no token accepts.
Result<std::vector<Token>> Tokenize(std::string_view text);

}  // namespace ostrel::jmespath
