// Parsers of the `poll`, `canary` and `collect` steps inside an `action`
// body. Their messages carry no `trelkfile: ` prefix: the action wrapper
// names the action before them.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Poll> ParsePoll(const kdl::Node& node);
Result<Canary> ParseCanary(const kdl::Node& node);
Result<Collect> ParseCollect(const kdl::Node& node);

}  // namespace ostrel::policy
