// Parsers of the `call` steps inside an `action` body and of the `args`
// bindings that steps share. Their messages carry no `trelkfile: ` prefix:
// the action wrapper names the action before them.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Call> ParseCall(const kdl::Node& node);

// `args` of call, compensate and canary: positional values or named children,
// never both. `label` names the owner in messages.
Result<std::vector<ArgBind>> ParseArgBinds(const kdl::Node& args, std::string_view label);

// `args` of poll and collect, which add up over repeated nodes: named
// children only, appended to `out`. `word` names the owner in messages.
Status AddNamedArgs(const kdl::Node& args, std::string_view word, std::vector<ArgBind>& out);

}  // namespace ostrel::policy
