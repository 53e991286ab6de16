/*
 * Describes a leaf to callers other than the command line, from its resolved descriptor and the
 * runtime's credential and base URL chains. A request, an action and a refusal each have their own
 * builder of LeafFacts. AttachFacts stores a function in the command's metadata, and FactsOf finds
 * it by type and runs it, so nothing is computed until a caller asks. Read-only and destructive
 * come from a request's method and its Destructive mark; an action folds them over the requests it
 * names.
 */
#include "engine/leaf_facts.h"

#include <any>

#include "engine/action/action.h"
#include "engine/action/usage.h"
#include "engine/descriptor.h"
#include "engine/runtime.h"
#include "openapi/dom.h"
#include "openapi/params.h"

namespace ostrel::engine {

namespace {

using FactsFn = std::function<LeafFacts()>;

// Either sign is enough: a POST whose descriptor is marked Destructive counts the same as a
// DELETE.
bool IsDelete(const opDescriptor& d) { return d.Destructive || d.Method == "DELETE"; }

// Folds one request the action can send into its facts.
void AddRequest(LeafFacts& facts, const opDescriptor& d) {
  // One changing request clears read_only for good, so the caller must start it at true; the
  // struct's default of false would stick.
  facts.read_only = facts.read_only && !ChangesSomething(d);
  facts.destructive = facts.destructive || IsDelete(d);
}

// Every request an action names, once each.
void ForEachRequest(const actionDescriptor& d, const std::function<void(const opDescriptor&)>& visit) {
  if (d.isCall()) {
    // Visits go by use, not by leaf: two steps naming the same leaf give two visits, and a
    // compensation adds its own.
    for (const auto& step : d.Calls) {
      visit(DescriptorOf(*step.Leaf));
      if (step.Compensate) visit(DescriptorOf(*step.Compensate->Leaf));
    }
    if (d.Canary) visit(DescriptorOf(*d.Canary->Leaf));
  } else if (d.isCollect()) {
    visit(*d.Collect->Leaf);
  } else {
    visit(*d.Leaf);
  }
}

// What a schema adds to a value's type: its allowed values, its default and
// its format. A binary format is the file a flag names, said elsewhere.
void AddValueFacts(json::Object& out, const openapi::Schema& schema) {
  if (schema.enum_values && schema.enum_values->is_array()) out.Set("enum", openapi::dom::ToValue(*schema.enum_values));
  if (schema.default_value) out.Set("default", openapi::dom::ToValue(*schema.default_value));
  if (!schema.format.empty() && schema.format != "binary") out.Set("format", schema.format);
}

// A null schema gives an empty object, and `items` is left out when it would be empty, so callers
// can test the result for emptiness. A list whose items allow a and b gives {"items": {"enum":
// ["a", "b"]}}; nesting is read one level deep.
json::Object SchemaFacts(const openapi::Schema* schema) {
  json::Object out;
  if (!schema) return out;
  AddValueFacts(out, *schema);
  if (schema->items && schema->items->value) {
    json::Object items;
    AddValueFacts(items, *schema->items->value);
    if (!items.empty()) out.Set("items", std::move(items));
  }
  return out;
}

std::vector<LeafFacts::Source> SourceFacts(const policy::ValueChain& chain) {
  std::vector<LeafFacts::Source> out;
  for (const auto& s : chain.Sources) out.push_back({s.Provider, s.Address});
  return out;
}

void AddSources(LeafFacts& facts, const runtime& rt) {
  facts.credential_sources = SourceFacts(rt.auth.Value);
  for (const auto& p : rt.auth.Params) {
    // Chains are appended flat and without removing duplicates, so a source shared by two
    // parameters is listed twice.
    auto more = SourceFacts(p.Value);
    facts.credential_sources.insert(facts.credential_sources.end(), more.begin(), more.end());
  }
  facts.base_url_sources = SourceFacts(rt.baseURLValue);
}

void AddPositional(LeafFacts& facts, const opDescriptor& d, const std::string& name) {
  LeafFacts::Positional p{name, "path parameter {" + name + "}", true, {}};
  // Without a Source, or when the operation declares no such parameter, the generic help stays:
  // `id` gives "path parameter {id}".
  if (d.Source) {
    if (const openapi::Parameter* declared = openapi::pathParam(d.Operation, name)) {
      if (!declared->description.empty()) p.help = declared->description;
      if (declared->schema) p.schema = SchemaFacts(declared->schema->value);
    }
  }
  facts.positionals.push_back(std::move(p));
}

}  // namespace

std::optional<LeafFacts> FactsOf(const cli::Command& command) {
  // The pointer form of any_cast gives null on another type instead of throwing, so a command with
  // no metadata or with foreign metadata yields no facts.
  const auto* facts = std::any_cast<FactsFn>(&command.Meta());
  if (!facts || !*facts) return std::nullopt;
  return (*facts)();
}

// The function runs after the builder has returned, so it must own or share what it reads, as
// buildDenyLeaf does with its descriptor.
void AttachFacts(cli::Command& command, std::function<LeafFacts()> facts) {
  command.SetMeta(FactsFn(std::move(facts)));
}

bool ChangesSomething(const opDescriptor& d) { return d.Method != "GET"; }

size_t ChangingRequests(const actionDescriptor& d) {
  size_t changing = 0;
  ForEachRequest(d, [&changing](const opDescriptor& request) { changing += ChangesSomething(request) ? 1 : 0; });
  return changing;
}

LeafFacts RequestFacts(const opDescriptor& d, const runtime& rt) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kRequest;
  facts.verb_name = d.VerbName;
  facts.request_line = d.Method + " " + d.Path;
  facts.summary = d.Describe.empty() ? facts.request_line : d.Describe;
  facts.describe = d.Describe;
  if (d.Source && d.Operation.op) {
    facts.api_summary = d.Operation.op->Summary();
    facts.api_description = d.Operation.op->Description();
  }
  for (const auto& name : d.PathParams) AddPositional(facts, d, name);
  for (const auto* list : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags}) {
    for (const auto& f : *list) {
      if (f.secret) facts.secret_flags.push_back(f.Name);
      if (f.Type == "file") facts.file_flags.push_back(f.Name);
      if (auto extra = SchemaFacts(f.schema); !extra.empty()) facts.flag_schemas[f.Name] = std::move(extra);
    }
  }
  for (const auto& f : d.BodyFlags) {
    if (f.Required) facts.required_body_flags.push_back(f.Name);
  }
  AddSources(facts, rt);
  facts.read_only = !ChangesSomething(d);
  facts.destructive = IsDelete(d);
  return facts;
}

LeafFacts RefusalFacts(const denyDescriptor& d) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kRefusal;
  facts.verb_name = d.VerbName;
  facts.refusal = d.Message;
  return facts;
}

LeafFacts ActionFacts(const actionDescriptor& d, const runtime& rt) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kAction;
  facts.verb_name = d.VerbName;
  facts.summary = actionUsage(d);
  facts.describe = d.Describe;
  for (const auto& in : d.Inputs) {
    if (in.Positional) facts.positionals.push_back({in.Name, in.Help, in.Required, {}});
  }
  AddSources(facts, rt);
  facts.read_only = true;
  ForEachRequest(d, [&facts](const opDescriptor& request) { AddRequest(facts, request); });
  return facts;
}

}  // namespace ostrel::engine
