// Parsers of the nodes in a trelkfile's `wrap` body. Each returns its record
// or the first error; the caller appends the record only on success.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

// `value <provider> <address>` or `value { <provider> <address> ... }`.
Result<ValueChain> ParseValueChain(const kdl::Node& value);

// Sets BaseURL (string form) or BaseURLValue (block form) on `doc`.
Status ApplyBaseURL(const kdl::Node& node, Trelkfile& doc);

Result<Auth> ParseAuth(const kdl::Node& node);

// can, cannot, never and `override can`.
Result<Grant> ParseGrantOrOverride(const kdl::Node& node);

Result<Restriction> ParseRestrict(const kdl::Node& node);
Result<DocLink> ParseDocLink(const kdl::Node& node);

Result<Action> ParseAction(const kdl::Node& node);

}  // namespace ostrel::policy
