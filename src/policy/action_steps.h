// Parsers of the nodes inside an `action` body. Their messages carry no
// `trelkfile: ` prefix: the action wrapper names the action before them.
#pragma once

#include "base/error.h"
#include "kdl/document.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

Result<Input> ParseInput(const kdl::Node& node);
Result<Call> ParseCall(const kdl::Node& node);
Result<Poll> ParsePoll(const kdl::Node& node);
Result<Canary> ParseCanary(const kdl::Node& node);
Result<Collect> ParseCollect(const kdl::Node& node);

// `args` of call, compensate and canary: positional values or named children,
// never both. `label` names the owner in messages.
Result<std::vector<ArgBind>> ParseArgBinds(const kdl::Node& args, std::string_view label);

// `args` of poll and collect, which add up over repeated nodes: named
// children only, appended to `out`. `word` names the owner in messages.
Status AddNamedArgs(const kdl::Node& args, std::string_view word, std::vector<ArgBind>& out);

}  // namespace ostrel::policy
