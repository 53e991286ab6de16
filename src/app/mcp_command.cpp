/*
 * Answers MCP tool calls by turning each into a command line and running it through a dispatcher.
 * EnableMcp hangs the action on the root's command; when that runs, Serve reads the result limit,
 * builds the deferred surfaces, derives the catalog from the finished tree and hands a
 * CommandTools over it to the MCP server. CommandTools itself dispatches nothing while preparing:
 * the Run it returns does so, with the Context it is given then.
 */
#include "app/mcp_command.h"

#include <unistd.h>

#include <iostream>
#include <optional>

#include "app/mcp_call.h"
#include "app/mcp_catalog.h"
#include "app/program_name.h"
#include "base/byte_size.h"
#include "base/quote.h"
#include "cli/usage_error.h"
#include "mcp/server.h"
#include "mcp/stdio.h"

namespace ostrel::app {

namespace {

constexpr size_t kMaxLineBytes = OSTREL_MCP_MAX_LINE_BYTES;
constexpr size_t kMaxWaitingCalls = OSTREL_MCP_MAX_WAITING_CALLS;
constexpr std::string_view kMaxResultBytesVar = "OSTREL_MCP_MAX_RESULT_BYTES";

// The most bytes of JSON one tool result holds: the build's default, or the
// environment's word on it.
Result<size_t> MaxResultBytes(const Environment& env) {
  // An empty variable counts as unset; a malformed one is an error, not a fall back to the
  // default.
  auto value = NonEmpty(env, kMaxResultBytesVar);
  if (!value) return static_cast<size_t>(OSTREL_MCP_MAX_RESULT_BYTES);
  auto bytes = ParseByteCount(*value);
  if (!bytes) {
    return Fail(std::string(kMaxResultBytesVar) + ": " + Quote(*value) +
                " is not a whole number of bytes (decimal digits, 1 to 2^62)");
  }
  return static_cast<size_t>(*bytes);
}

// Each Run captures `this`, and its terms may point into catalog_, so the object must outlive the
// Runs it hands out and catalog_ must not change after construction.
class CommandTools final : public mcp::ToolHost {
 public:
  CommandTools(Dispatcher& dispatcher, Catalog catalog, std::string program, size_t maxResultBytes)
      : dispatcher_(dispatcher),
        catalog_(std::move(catalog)),
        program_(std::move(program)),
        maxResultBytes_(maxResultBytes) {
    // Same order as catalog_.tools: the index Prepare receives selects the matching entry there.
    for (const ToolEntry& entry : catalog_.tools) tools_.push_back(entry.tool);
  }

  const std::vector<mcp::Tool>& Tools() const override { return tools_; }

  Result<Run> Prepare(size_t tool, const json::Object& arguments) const override {
    const ToolEntry& entry = catalog_.tools.at(tool);
    auto call = CommandLineFor(entry, arguments, program_);
    // Arguments that make no command line fail here, before there is a Run to dispatch.
    if (!call) return std::unexpected(call.error());
    CallTerms terms{&entry, maxResultBytes_};
    return Run([this, call = std::move(*call), terms](const Context& ctx) {
      return RunCommand(dispatcher_, call, ctx, terms);
    });
  }

  // A denied verb is no tool, but a call by the name it would have runs its
  // command line: the policy's message comes back, and the attempt is
  // audited as it would be on the command line.
  std::optional<Run> Unlisted(std::string_view name) const override {
    for (size_t i = 0; i < catalog_.refusal_names.size(); ++i) {
      if (catalog_.refusal_names[i] != name) continue;
      CommandCall call;
      call.words.push_back(program_);
      // refusals and refusal_names run in parallel, so the index of the matching name finds its
      // path.
      const std::vector<std::string>& path = catalog_.refusals[i].path;
      call.words.insert(call.words.end(), path.begin(), path.end());
      // No ToolEntry exists for a denied verb, hence the null entry.
      CallTerms terms{nullptr, maxResultBytes_};
      return Run([this, call = std::move(call), terms](const Context& ctx) {
        return RunCommand(dispatcher_, call, ctx, terms);
      });
    }
    return std::nullopt;
  }

 private:
  Dispatcher& dispatcher_;
  Catalog catalog_;
  std::string program_;
  size_t maxResultBytes_;
  std::vector<mcp::Tool> tools_;
};

std::string McpDescription() {
  std::string program(kProgramName);
  return "Serves the mounted surfaces to an MCP client (the Model Context Protocol) on standard input and output "
         "until the input ends. Every granted leaf and action is a tool named by its command path joined with \"_\" "
         "(ops_forgejo_issue_get); a call runs exactly as its command line does, through the policy, the argument "
         "gate and the audit log, and returns its result as JSON. Denied verbs are no tools: the server's "
         "instructions list them with their policy messages.\n\n"
         "Register it with a client as a stdio server:\n\n"
         "    {\"command\": \"" + program + "\", \"args\": [\"mcp\"]}\n\n"
         "Messages are JSON-RPC 2.0, one per line, of at most " + ByteSizeText(kMaxLineBytes) + ".\n";
}

// Everything that can fail comes before the MCP server starts, so a bad argument, limit or surface
// is returned as this command's own error.
Status Serve(Dispatcher& dispatcher, std::string_view version, const Context& ctx, const cli::Invocation& inv) {
  if (!inv.Args().empty()) {
    return Fail(cli::NewUsageError("mcp takes no arguments (see " + std::string(kProgramName) + " mcp --help)"));
  }
  // A tool call's command line starts as this one did.
  const std::vector<std::string>& self = dispatcher.CommandLine();
  std::string program = self.empty() ? std::string(kProgramName) : self.front();
  auto maxResultBytes = MaxResultBytes(dispatcher.Env());
  if (!maxResultBytes) return FailPrefix("mcp: ", maxResultBytes.error());
  // Every tool is listed at once, so every surface is built now.
  if (auto built = cli::BuildDeferred(dispatcher.Root()); !built) return built;
  Catalog catalog = BuildCatalog(dispatcher.Root());
  // The instructions are made from the catalog before the next statement moves it away.
  mcp::Implementation implementation{std::string(kProgramName), std::string(version),
                                     ServerInstructions(catalog, kProgramName)};
  CommandTools tools(dispatcher, std::move(catalog), std::move(program), *maxResultBytes);
  // Text still buffered in std::cout goes out before the streams are taken for the protocol.
  std::cout.flush();
  auto stdio = mcp::TakeStdio();
  if (!stdio) return FailPrefix("mcp: ", stdio.error());
  // Only a terminal gets this notice, and on standard error, since standard output carries the
  // JSON-RPC messages.
  if (isatty(stdio->in) == 1) {
    std::cerr << kProgramName << ": serving " << tools.Tools().size()
              << " MCP tools on standard input and output; end the input to stop\n";
  }
  mcp::Serve(stdio->in, stdio->out, implementation, tools, mcp::Limits{kMaxLineBytes, kMaxWaitingCalls}, ctx);
  mcp::ReleaseStdio(*stdio);
  return {};
}

}  // namespace

cli::Command McpCommand() {
  cli::Command command(std::string(kMcpCommand), "serve the mounted surfaces as MCP tools on stdin and stdout");
  command.SetDescription([] { return McpDescription(); });
  return command;
}

// Reuses an `mcp` command the root already lists, so enabling does not add a second one.
void EnableMcp(cli::Command& root, Dispatcher& dispatcher, std::string_view version) {
  cli::Command* command = root.FindCommand(kMcpCommand);
  if (!command) command = &root.AddCommand(McpCommand());
  // The version is copied because the action may run after the caller's view has ended; the
  // dispatcher is held by reference.
  command->SetAction([&dispatcher, version = std::string(version)](const Context& ctx, const cli::Invocation& inv) {
    return Serve(dispatcher, version, ctx, inv);
  });
}

}  // namespace ostrel::app
