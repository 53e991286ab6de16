// The MCP server: JSON-RPC 2.0 over one line per message, the lifecycle
// (initialize, ping), tools/list, tools/call and cancellation. It knows
// nothing of what the tools do: a ToolHost lists them and runs a call.
//
// Requests are read on the calling thread; tool calls run one at a time on a
// worker, so that a ping is answered and a notifications/cancelled reaches
// the running call while it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "mcp/tool.h"

namespace ostrel::mcp {

// The protocol versions this server speaks, newest first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The client's version when this server speaks it, else the newest.
std::string_view NegotiateVersion(std::string_view requested);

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
  // run later on the worker, or an error naming the property that is still
  // unusable, which the client gets as invalid params. The run is cancelled
  // through its context.
  virtual Result<Run> Prepare(size_t tool, const json::Object& arguments) const = 0;
};

struct Limits {
  size_t max_line_bytes = 0;     // a longer message is refused unread
  size_t max_waiting_calls = 0;  // tool calls queued behind the running one
};

// Serves one client reading `in` and writing `out` until `in` ends (the
// calls already received are still run and answered), `out` breaks or `ctx`
// ends (the running call is cancelled and the waiting ones dropped).
// Returns once no call runs.
void Serve(int in, int out, const Implementation& self, const ToolHost& host, const Limits& limits,
           const Context& ctx);

}  // namespace ostrel::mcp
