// KDL document parsing. KDL 2 is the language of policy files; KDL 1 is
// accepted as a fallback for documents written before it.
//
// Errors read "parse error at SOURCE:LINE:COLUMN: MESSAGE", line and column
// counted from 1 (columns in code points) at the offending character.
#pragma once

#include <string_view>

#include "base/error.h"
#include "kdl/document.h"

namespace ostrel::kdl {

// Children blocks nested deeper than this are refused, so that hostile input
// cannot exhaust the stack.
inline constexpr int kMaxNestingDepth = 128;

// KDL 2, and when that fails KDL 1; when both fail, the KDL 2 error.
Result<Document> Parse(std::string_view bytes, std::string_view source = "<input>");

// One grammar alone.
Result<Document> ParseV2(std::string_view bytes, std::string_view source = "<input>");
Result<Document> ParseV1(std::string_view bytes, std::string_view source = "<input>");

}  // namespace ostrel::kdl
