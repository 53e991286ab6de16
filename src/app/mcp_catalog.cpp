#include "app/mcp_catalog.h"

#include <algorithm>
#include <set>
#include <span>

#include "app/mcp_tool_name.h"
#include "base/strings.h"
#include "engine/leaf_facts.h"

namespace ostrel::app {

namespace {

using engine::LeafFacts;

// The engine's own flags of leaves and actions as tool properties. There is
// no --output: a tool's result is always JSON.
struct OwnFlag {
  std::string_view flag;
  std::string_view property;  // empty: not offered
  ToolParam::Role role;
};

constexpr OwnFlag kRequestOwn[] = {
    {"dry-run", "dry_run", ToolParam::Role::kFlag},
    {"query", "query", ToolParam::Role::kFlag},
    {"output", "", ToolParam::Role::kFlag},
    {"body-file", "body", ToolParam::Role::kBody},
};
constexpr OwnFlag kActionOwn[] = {
    {"dry-run", "dry_run", ToolParam::Role::kFlag},
    {"output", "", ToolParam::Role::kFlag},
    {"no-cache", "no_cache", ToolParam::Role::kFlag},
    {"refresh", "refresh", ToolParam::Role::kFlag},
};

constexpr std::string_view kBodyDescription =
    "the whole JSON request body, in place of the body properties (as --body-file on the command line)";

const OwnFlag* FindOwnFlag(LeafFacts::Kind kind, std::string_view flag) {
  for (const OwnFlag& own : kind == LeafFacts::Kind::kAction ? std::span(kActionOwn) : std::span(kRequestOwn)) {
    if (own.flag == flag) return &own;
  }
  return nullptr;
}

std::string_view ScalarType(cli::FlagKind kind) {
  switch (kind) {
    case cli::FlagKind::kInt:
    case cli::FlagKind::kIntList: return "integer";
    case cli::FlagKind::kFloat:
    case cli::FlagKind::kFloatList: return "number";
    case cli::FlagKind::kBool: return "boolean";
    default: return "string";
  }
}

json::Object FlagSchema(const cli::FlagSpec& flag, const LeafFacts& facts) {
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  json::Object item;
  item.Set("type", std::string(ScalarType(flag.kind)));
  std::string description = flag.usage;
  if (listed(facts.file_flags, flag.name)) {
    description += std::string(description.empty() ? "" : " ") + "(the path of a local file, which is uploaded)";
  }
  if (listed(facts.secret_flags, flag.name)) {
    if (!cli::IsList(flag.kind) && flag.kind == cli::FlagKind::kString) item.Set("format", "password");
    item.Set("writeOnly", true);
  }
  json::Object schema;
  if (cli::IsList(flag.kind)) {
    schema.Set("type", "array");
    schema.Set("items", std::move(item));
  } else {
    schema = std::move(item);
  }
  if (!description.empty()) schema.Set("description", description);
  return schema;
}

json::Object Annotations(const LeafFacts& facts) {
  json::Object out;
  out.Set("readOnlyHint", facts.read_only);
  // The program's own sense of destructive: what deletes. Without the hint a
  // client would take every write for a destructive one.
  if (!facts.read_only) out.Set("destructiveHint", facts.destructive);
  out.Set("openWorldHint", true);
  return out;
}

class EntryBuilder {
 public:
  EntryBuilder(const cli::Command& command, const LeafFacts& facts) : command_(command), facts_(facts) {}

  ToolEntry Build(std::vector<std::string> path, std::string name) {
    // API fields and action inputs keep their names; a path parameter or
    // an own property that meets one of them yields with a leading "_".
    for (const auto& flag : command_.Flags()) {
      if (!FindOwnFlag(facts_.kind, flag.name)) AddFlag(flag.name, flag, FlagSchema(flag, facts_));
    }
    for (const auto& p : facts_.positionals) AddPositional(p);
    for (const auto& flag : command_.Flags()) {
      const OwnFlag* own = FindOwnFlag(facts_.kind, flag.name);
      if (!own || own->property.empty()) continue;
      if (own->role == ToolParam::Role::kBody) {
        json::Object schema;
        schema.Set("type", "object");
        schema.Set("description", std::string(kBodyDescription));
        AddParam(ToolParam{std::string(own->property), ToolParam::Role::kBody, flag.name, flag.kind}, schema);
      } else {
        AddFlag(std::string(own->property), flag, FlagSchema(flag, facts_));
      }
    }
    entry_.tool.name = std::move(name);
    entry_.tool.title = Join(path, " ");
    entry_.tool.description = facts_.summary;
    json::Object schema;
    schema.Set("type", "object");
    schema.Set("properties", std::move(properties_));
    if (!required_.empty()) schema.Set("required", std::move(required_));
    schema.Set("additionalProperties", false);
    entry_.tool.input_schema = std::move(schema);
    entry_.tool.annotations = Annotations(facts_);
    entry_.path = std::move(path);
    return std::move(entry_);
  }

 private:
  std::string Claim(std::string name) {
    while (!taken_.insert(name).second) name = "_" + name;
    return name;
  }

  void AddFlag(std::string property, const cli::FlagSpec& flag, json::Object schema) {
    AddParam(ToolParam{std::move(property), ToolParam::Role::kFlag, flag.name, flag.kind}, std::move(schema));
  }

  void AddPositional(const LeafFacts::Positional& p) {
    json::Object schema;
    schema.Set("type", "string");
    if (!p.help.empty()) schema.Set("description", p.help);
    ToolParam param{p.name, ToolParam::Role::kPositional, "", cli::FlagKind::kString, p.required};
    AddParam(std::move(param), std::move(schema));
  }

  void AddParam(ToolParam param, json::Object schema) {
    param.property = Claim(std::move(param.property));
    properties_.Set(param.property, std::move(schema));
    if (param.role == ToolParam::Role::kPositional) {
      if (param.required) required_.push_back(param.property);
      entry_.positionals.push_back(std::move(param));
    } else {
      entry_.flags.push_back(std::move(param));
    }
  }

  const cli::Command& command_;
  const LeafFacts& facts_;
  ToolEntry entry_;
  std::set<std::string> taken_;
  json::Object properties_;
  json::Array required_;
};

class Walker {
 public:
  Catalog Walk(const cli::Command& root) {
    Visit(root);
    return std::move(catalog_);
  }

 private:
  void Visit(const cli::Command& command) {
    std::set<std::string_view> seen;
    for (const auto& child : command.Commands()) {
      if (!seen.insert(child->Name()).second) continue;
      path_.push_back(child->Name());
      if (auto facts = engine::FactsOf(*child)) {
        Add(*child, *facts);
      } else {
        Visit(*child);
      }
      path_.pop_back();
    }
  }

  void Add(const cli::Command& command, const LeafFacts& facts) {
    if (facts.kind == LeafFacts::Kind::kRefusal) {
      catalog_.refusals.push_back({path_, facts.refusal});
      return;
    }
    std::string name = ToolName(path_);
    if (!names_.insert(name).second) {
      name = HashedToolName(path_);
      names_.insert(name);
    }
    catalog_.tools.push_back(EntryBuilder(command, facts).Build(path_, std::move(name)));
  }

  std::vector<std::string> path_;
  std::set<std::string> names_;
  Catalog catalog_;
};

}  // namespace

Catalog BuildCatalog(const cli::Command& root) { return Walker().Walk(root); }

std::string ServerInstructions(const Catalog& catalog, std::string_view program) {
  std::string out = "Each tool runs one command of " + std::string(program);
  if (!catalog.tools.empty()) {
    const ToolEntry& first = catalog.tools.front();
    out += " (the tool " + first.tool.name + " is the command `" + Join(first.path, " ") + "`)";
  }
  out +=
      " exactly as the command line does: the policy, the argument gate and the audit log apply to every call. Set "
      "dry_run to see the request that would be sent, with its secrets redacted, without sending it; query takes a "
      "JMESPath expression applied to the response. A refused or failed call comes back as an error result with the "
      "reason and a hint.";
  if (catalog.refusals.empty()) return out;
  out += "\n\nThe policy denies these operations; they are not tools:\n";
  for (const Refusal& r : catalog.refusals) out += "- " + Join(r.path, " ") + ": " + r.message + "\n";
  return out;
}

}  // namespace ostrel::app
