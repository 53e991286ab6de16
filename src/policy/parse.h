// Reading a trelkfile: the KDL policy document that decides which operations
// of one HTTP API a command-line surface may run, refuse, and how it
// authenticates. Fail-closed: an unknown name, a wrong count or a forbidden
// combination is an error, and the first error ends the parse.
#pragma once

#include <string_view>

#include "base/error.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

// Parses the policy bytes into a new document; on error no document escapes.
Result<Trelkfile> Parse(std::string_view bytes);

}  // namespace ostrel::policy
