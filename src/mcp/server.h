// The MCP server: JSON-RPC 2.0 over one line per message, in both kinds of
// protocol revision at once: a session opened by `initialize` (2025-11-25
// and earlier), and requests that carry their revision in `_meta` and are
// served on their own (2026-07-28: server/discover, no handshake). It knows
// nothing of what the tools do: a ToolHost lists them and runs a call.
//
// Requests are read by whichever of two threads is free (the calling thread
// and one of the server's own): tool calls run one at a time, each on the
// thread that read it while the other waits for input, so that a ping is
// answered and a notifications/cancelled reaches the running call while it
// runs. A call whose request carries a progress
// token runs with a context that turns the progress its work reports into
// notifications/progress.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "mcp/revision.h"
#include "mcp/tool.h"

namespace ostrel::mcp {

struct Implementation {
  std::string name;
  std::string version;
  std::string instructions;  // for the model; may be empty
};

class ToolHost {
 public:
  using Run = std::function<ToolResult(const Context&)>;

  virtual ~ToolHost() = default;
  virtual const std::vector<Tool>& Tools() const = 0;
  // Called once the arguments passed the tool's input schema: the call to
  // run later (on either of the server's threads), or an error naming the property that is still
  // unusable, which the client gets as invalid params. The run is cancelled
  // through its context.
  virtual Result<Run> Prepare(size_t tool, const json::Object& arguments) const = 0;
  // A name that is no tool but that the host answers all the same (a verb
  // the policy denies, whose refusal runs as its command line would); none
  // for a name it does not know.
  virtual std::optional<Run> Unlisted(std::string_view) const { return std::nullopt; }
};

struct Limits {
  size_t max_line_bytes = 0;     // a longer message is refused unread
  size_t max_waiting_calls = 0;  // tool calls queued behind the running one
};

// How long a client may take the tool list and the server's description
// as fresh: they change only with the program and its settings, never while
// it runs.
inline constexpr std::chrono::milliseconds kListFreshFor = std::chrono::hours(1);

// Serves one client reading `in` and writing `out` until `in` ends (the
// calls already received are still run and answered), `out` breaks or `ctx`
// ends (the running call is cancelled and the waiting ones dropped).
// Returns once no call runs.
void Serve(int in, int out, const Implementation& self, const ToolHost& host, const Limits& limits,
           const Context& ctx);

}  // namespace ostrel::mcp
