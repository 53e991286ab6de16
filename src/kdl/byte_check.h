// Checks on the raw bytes of a document before any grammar runs: valid
// UTF-8, and in KDL 2 none of the code points that may not appear literally
// anywhere (control characters, direction controls, a BOM after the start).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kdl/chars.h"

namespace ostrel::kdl {

// An empty string when the bytes pass; otherwise the message, with the
// offending byte offset in `offset`.
std::string CheckBytes(std::string_view bytes, Dialect d, size_t* offset);

}  // namespace ostrel::kdl
