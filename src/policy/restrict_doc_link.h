// Parsers of the `restrict` and `doc-link` nodes of a trelkfile's `wrap` body.
// Each returns its record or the first error; the caller appends the record
// only on success.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Restriction> ParseRestrict(const kdl::Node& node);
Result<DocLink> ParseDocLink(const kdl::Node& node);

}  // namespace ostrel::policy
