// Parser of the `value` node of a trelkfile's `wrap` body and of the
// `base-url` header that may hold one.
// Each returns its record or the first error; the caller appends the record
// only on success.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

// `value <provider> <address>` or `value { <provider> <address> ... }`.
Result<ValueChain> ParseValueChain(const kdl::Node& value);

// Sets BaseURL (string form) or BaseURLValue (block form) on `doc`.
Status ApplyBaseURL(const kdl::Node& node, Trelkfile& doc);

}  // namespace ostrel::policy
