// The mounted tree as MCP tools: one per granted leaf and per action, each
// with an input schema built from its positional arguments and flags, and
// the denied verbs with their policy messages, which are not tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/flag.h"
#include "engine/leaf_facts.h"
#include "mcp/tool.h"

namespace ostrel::app {

// One input of a tool and where it goes on the command line.
struct ToolParam {
  enum class Role {
    kPositional,
    kFlag,  // "--flag=value", one per element of a list
    kBody,  // an object written to a file named by --body-file
  };
  std::string property;
  Role role = Role::kFlag;
  std::string flag;  // kFlag: the flag's name
  cli::FlagKind kind = cli::FlagKind::kString;
  bool required = false;  // kPositional
};

struct ToolEntry {
  mcp::Tool tool;
  std::vector<std::string> path;        // the command's words below the root
  std::vector<ToolParam> positionals;  // in command-line order
  std::vector<ToolParam> flags;
  // The properties that narrow a result that is too large: the JMESPath
  // query, and the API's own page size; empty where the tool has none.
  std::string query_property;
  std::string limit_property;
  // Where the credential and the base URL come from, for the answer to a
  // call that could not read them.
  std::vector<engine::LeafFacts::Source> credential_sources;
  std::vector<engine::LeafFacts::Source> base_url_sources;
};

struct Refusal {
  std::vector<std::string> path;
  std::string message;
};

struct Catalog {
  std::vector<ToolEntry> tools;
  std::vector<Refusal> refusals;
  // Per refusal, the tool name its path would have: a call by that name is
  // answered with the refusal.
  std::vector<std::string> refusal_names;
};

// Only the command that runs counts where a name repeats under one parent.
Catalog BuildCatalog(const cli::Command& root);

// What the model reads first: how the tools behave, and the denied verbs
// with what their policy says to do instead.
std::string ServerInstructions(const Catalog& catalog, std::string_view program);

}  // namespace ostrel::app
