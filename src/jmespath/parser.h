// Builds the syntax tree of an expression (a Pratt parser over the tokens).
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "jmespath/ast.h"

namespace ostrel::jmespath {

// Trees higher than this are refused: evaluation recurses once per level, so
// the bound keeps hostile expressions from exhausting the stack.
inline constexpr int kMaxHeight = 256;

// Syntax errors, and the function errors that are known before any data is
// seen: unknown names and wrong argument counts.
Result<std::unique_ptr<Node>> Parse(std::string_view text);

}  // namespace ostrel::jmespath
