// The node grammar shared by KDL 1 and KDL 2: documents, nodes, entries,
// type annotations, children blocks and slashdash comments.
#pragma once

#include <string>
#include <string_view>

#include "kdl/chars.h"
#include "kdl/document.h"

namespace ostrel::kdl {

// Parses `bytes` with one grammar into `doc`. On failure returns false and
// sets `error` to the full "parse error at SOURCE:LINE:COLUMN: ..." text.
// (Plain out-parameters keep this core usable from the fuzzing toolchain,
// whose standard library lacks std::expected.)
bool ParseInto(std::string_view bytes, std::string_view source, Dialect d, Document* doc, std::string* error);

}  // namespace ostrel::kdl
