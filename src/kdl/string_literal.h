// String literals of both grammars: bare identifiers, quoted strings with
// escapes, KDL 2 multi-line strings with dedent, and raw strings.
#pragma once

#include <string>

#include "kdl/scanner.h"

namespace ostrel::kdl {

// True when the cursor is at the start of a quoted or raw string.
bool AtQuotedOrRawString(const Scanner& s);

// Reads a quoted, multi-line or raw string at the cursor into `out` (its
// value, escapes resolved). Returns false after recording an error.
bool ReadQuotedOrRawString(Scanner& s, std::string* out);

// Reads a bare identifier at the cursor (at least one identifier character
// is known to be there) and checks it against the words and number-like
// shapes the grammar forbids.
bool ReadIdentifier(Scanner& s, std::string* out);

}  // namespace ostrel::kdl
