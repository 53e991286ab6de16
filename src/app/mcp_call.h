// A tool call as the command line it stands for, run through the program's
// own dispatch: the argument gate, the restrictions, the credential, the
// request, the output and the audit line are those of the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "app/mcp_catalog.h"
#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "json/value.h"
#include "mcp/tool.h"

namespace ostrel::app {

struct CommandCall {
  std::vector<std::string> words;        // the program name and the command path
  std::vector<std::string> positionals;  // in order
  std::vector<std::string> flags;        // "--name=value" each, "--output=json" last
  std::optional<std::string> body;       // JSON text, handed over in a file when it runs
};

// The command line of a call whose arguments passed the tool's schema. Fails,
// naming the property, for what no command line can carry: a NUL character,
// a comma inside an element of a list (the command line splits lists at
// commas), an integer beyond 64 bits, a positional argument given while an
// earlier one is not.
Result<CommandCall> CommandLineFor(const ToolEntry& entry, const json::Object& arguments, std::string_view program);

// The argument list as it runs: "--body-file=<bodyFile>" among the flags when
// there is a body, and positional arguments behind "--" when one of them
// looks like a flag.
std::vector<std::string> ArgvOf(const CommandCall& call, const std::string& bodyFile);

// The `_meta` key of a result that does not hold all of the output: the
// items shown and in all, the bytes of the whole, the budget, and the
// properties that narrow it.
inline constexpr std::string_view kResultSizeMetaKey = "dev.ostrel/truncated";

// What a call's answer is shaped by.
struct CallTerms {
  // The tool, whose properties an error names in place of flags; nullptr
  // for a call that stands for no tool (a denied verb).
  const ToolEntry* entry = nullptr;
  // The most bytes of JSON a result holds: a longer list is cut to its
  // leading elements, anything else longer is an error result.
  size_t max_result_bytes = 0;
};

// Runs the call through `dispatcher`, audited with its own argument list, the
// output captured as JSON: the result holds the decoded output (within the
// budget), or, for a failure, the error line with its hint, in the terms of
// the tool. A body waits in a private file in the dispatcher's TMPDIR while
// the call runs.
mcp::ToolResult RunCommand(Dispatcher& dispatcher, const CommandCall& call, const Context& ctx,
                           const CallTerms& terms);

}  // namespace ostrel::app
