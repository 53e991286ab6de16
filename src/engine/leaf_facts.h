// What the engine knows of a mounted leaf beyond its command-line flags,
// attached to the leaf's command (cli::Command::SetMeta) for callers that
// present the tree in another form, such as a tool server. The command line
// itself never reads it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "json/value.h"

namespace ostrel::engine {

struct opDescriptor;
struct denyDescriptor;
struct actionDescriptor;
struct runtime;

struct LeafFacts {
  enum class Kind { kRequest, kAction, kRefusal };
  struct Positional {
    std::string name;
    std::string help;
    bool required = true;
    // What the API's schema adds to its type: enum, default, format.
    json::Object schema;
  };
  // A place a value is read from: "env" and a variable name, "ssm" and a
  // parameter path, ...
  struct Source {
    std::string provider;
    std::string address;
  };

  Kind kind = Kind::kRequest;
  std::string verb_name;  // the audit name
  // The describe text of the grant or action, else "METHOD path" for a leaf
  // and the action's usage line for an action.
  std::string summary;
  // A leaf's grant `describe` text, and what the API description says of
  // its operation; each may be empty.
  std::string describe;
  std::string api_summary;
  std::string api_description;
  // "METHOD path" of a leaf; empty for an action.
  std::string request_line;
  // In command-line order; one can only be given when every one before it is.
  std::vector<Positional> positionals;
  // Flags whose values are secrets: redacted in the audit line.
  std::vector<std::string> secret_flags;
  // Flags whose value names a local file that is uploaded.
  std::vector<std::string> file_flags;
  // Body flags the API requires (unless the whole body is given instead).
  std::vector<std::string> required_body_flags;
  // By flag name: what the API's schema adds to the flag's type (enum,
  // default, format; for a list, in "items"). Flags the API says nothing
  // more of are absent.
  std::map<std::string, json::Object> flag_schemas;
  // Where the credential and the base URL are read from, in the order tried.
  std::vector<Source> credential_sources;
  std::vector<Source> base_url_sources;
  // Every request it can send is a GET.
  bool read_only = false;
  // It can send a DELETE or run a `delete` verb.
  bool destructive = false;
  // The policy's message, for a refusing leaf.
  std::string refusal;
};

// The facts attached to `command`, or none when it carries none (groups,
// describe and the program's own commands).
std::optional<LeafFacts> FactsOf(const cli::Command& command);
// Made when asked: a run builds every leaf of each group it enters, and only
// a tool server reads them.
void AttachFacts(cli::Command& command, std::function<LeafFacts()> facts);

// Whether the request of `d` may change something on the server: every
// method but GET may.
bool ChangesSomething(const opDescriptor& d);
// How many of the requests an action names may change something: its steps,
// their compensations and the canary, or the polled or collected leaf.
size_t ChangingRequests(const actionDescriptor& d);

LeafFacts RequestFacts(const opDescriptor& d, const runtime& rt);
LeafFacts RefusalFacts(const denyDescriptor& d);
// Read-only and destructive over every request the action can send: its
// steps, their compensations, the canary, the polled or collected leaf.
LeafFacts ActionFacts(const actionDescriptor& d, const runtime& rt);

}  // namespace ostrel::engine
