// Parser of the `value` node (inside `auth`, an auth `query-param` and
// `base-url`) and of the `base-url` node that may hold one. The first error
// found ends each.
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
