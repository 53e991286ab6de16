#include "app/mcp_catalog.h"

#include <algorithm>
#include <set>
#include <span>

#include "app/mcp_tool_name.h"
#include "base/strings.h"
#include "base/utf8.h"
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

// A tool's description holds at most this many characters of what the API
// description says of the operation: enough to choose by, short enough that
// a long catalog stays cheap to read.
constexpr size_t kApiTextChars = 300;

// Properties that make a listing shorter, by the names APIs give them.
constexpr std::string_view kLimitNames[] = {"limit", "per_page", "page_size", "pageSize", "max_results", "size"};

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

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Adds what the API's schema says of a value (enum, default, format) to a
// property's schema; a list's element facts go to its items.
void AddApiFacts(json::Object& schema, const json::Object& facts) {
  for (const auto& [key, value] : facts) {
    if (key != "items") {
      schema.Set(key, value);
      continue;
    }
    json::Value* items = schema.Find("items");
    if (!items || !items->is_object() || !value.is_object()) continue;
    for (const auto& [itemKey, itemValue] : value.as_object()) items->as_object().Set(itemKey, itemValue);
  }
}

json::Object FlagSchema(const cli::FlagSpec& flag, const LeafFacts& facts) {
  json::Object item;
  item.Set("type", std::string(ScalarType(flag.kind)));
  std::string description = flag.usage;
  if (Listed(facts.file_flags, flag.name)) {
    description += std::string(description.empty() ? "" : " ") + "(the path of a local file, which is uploaded)";
  }
  if (Listed(facts.secret_flags, flag.name)) {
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
  if (auto api = facts.flag_schemas.find(flag.name); api != facts.flag_schemas.end()) {
    // A secret's default or allowed values are no business of the model's.
    if (!Listed(facts.secret_flags, flag.name)) AddApiFacts(schema, api->second);
  }
  return schema;
}

// Runs of blanks and line breaks as one space: descriptions are often
// written as Markdown paragraphs.
std::string OneLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// At most `chars` characters of `text`, cut after a whole word with "..."
// when it is longer.
std::string Bounded(const std::string& text, size_t chars) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size() && seen < chars; ++seen) {
    Rune r = DecodeRune(text, at);
    at += r.len > 0 ? r.len : 1;
  }
  if (at >= text.size()) return text;
  size_t space = text.rfind(' ', at);
  size_t cut = space != std::string::npos && space > at / 2 ? space : at;
  std::string out = text.substr(0, cut);
  while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == ';')) out.pop_back();
  return out + "...";
}

// What a model chooses a tool by: the grant's own words when it has them,
// else what the API says the operation does; then, for a request, the
// request itself.
std::string ToolDescription(const LeafFacts& facts) {
  if (facts.kind != LeafFacts::Kind::kRequest) return facts.summary;
  std::string text = facts.describe;
  if (text.empty()) {
    std::string summary = OneLine(facts.api_summary);
    std::string description = OneLine(facts.api_description);
    if (description == summary) description.clear();
    text = summary.empty() || description.empty() ? summary + description : summary + " " + description;
    text = Bounded(text, kApiTextChars);
  }
  if (text.empty()) return facts.request_line;
  // A describe text often starts with the request itself.
  if (text.find(facts.request_line) != std::string::npos) return text;
  return text + " (" + facts.request_line + ")";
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
        schema.Set("description", BodyDescription());
        AddParam(ToolParam{std::string(own->property), ToolParam::Role::kBody, flag.name, flag.kind}, schema);
        entry_.tool.whole_body = entry_.flags.back().property;
      } else {
        AddFlag(std::string(own->property), flag, FlagSchema(flag, facts_));
      }
    }
    RequireBodyMembers();
    entry_.tool.name = std::move(name);
    entry_.tool.title = Join(path, " ");
    entry_.tool.description = ToolDescription(facts_);
    json::Object schema;
    schema.Set("type", "object");
    schema.Set("properties", std::move(properties_));
    if (!required_.empty()) schema.Set("required", std::move(required_));
    schema.Set("additionalProperties", false);
    entry_.tool.input_schema = std::move(schema);
    entry_.tool.annotations = Annotations(facts_);
    entry_.path = std::move(path);
    entry_.credential_sources = facts_.credential_sources;
    entry_.base_url_sources = facts_.base_url_sources;
    return std::move(entry_);
  }

 private:
  // The body members the API requires are required properties, unless the
  // whole body is given in their place.
  void RequireBodyMembers() {
    for (const ToolParam& p : entry_.flags) {
      if (p.role != ToolParam::Role::kFlag || !Listed(facts_.required_body_flags, p.flag)) continue;
      required_.push_back(p.property);
      entry_.tool.stands_in_for.push_back(p.property);
    }
    for (const ToolParam& p : entry_.flags) {
      if (p.role != ToolParam::Role::kFlag) continue;
      if (p.flag == "query" && FindOwnFlag(facts_.kind, p.flag)) entry_.query_property = p.property;
      for (std::string_view limit : kLimitNames) {
        if (p.flag == limit && entry_.limit_property.empty() && !FindOwnFlag(facts_.kind, p.flag)) {
          entry_.limit_property = p.property;
        }
      }
    }
  }

  std::string BodyDescription() const {
    std::string out(kBodyDescription);
    if (facts_.required_body_flags.empty()) return out;
    return out + "; given, it must hold the required members (" + Join(facts_.required_body_flags, ", ") +
           "), whose properties may then be left out";
  }

  std::string Claim(std::string name) {
    while (!taken_.insert(name).second) name = "_" + name;
    return name;
  }

  void AddFlag(std::string property, const cli::FlagSpec& flag, json::Object schema) {
    AddParam(ToolParam{std::move(property), ToolParam::Role::kFlag, flag.name, flag.kind}, std::move(schema));
  }

  void AddPositional(const LeafFacts::Positional& p) {
    json::Object schema;
    // A path segment is text; a whole number is taken as its digits.
    schema.Set("type", "string");
    if (!p.help.empty()) schema.Set("description", p.help);
    for (const auto& [key, value] : p.schema) {
      if (key == "enum" || (key == "default" && value.is_string())) schema.Set(key, value);
    }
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
      catalog_.refusal_names.push_back(ToolName(path_));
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
