#include "engine/leaf_facts.h"

#include <any>

#include "engine/action.h"
#include "engine/action_leaf.h"
#include "engine/descriptor.h"

namespace ostrel::engine {

namespace {

using FactsFn = std::function<LeafFacts()>;

bool IsDelete(const opDescriptor& d) { return d.Destructive || d.Method == "DELETE"; }

// Folds one request the action can send into its facts.
void AddRequest(LeafFacts& facts, const opDescriptor& d) {
  facts.read_only = facts.read_only && d.Method == "GET";
  facts.destructive = facts.destructive || IsDelete(d);
}

}  // namespace

std::optional<LeafFacts> FactsOf(const cli::Command& command) {
  const auto* facts = std::any_cast<FactsFn>(&command.Meta());
  if (!facts || !*facts) return std::nullopt;
  return (*facts)();
}

void AttachFacts(cli::Command& command, std::function<LeafFacts()> facts) {
  command.SetMeta(FactsFn(std::move(facts)));
}

LeafFacts RequestFacts(const opDescriptor& d) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kRequest;
  facts.verb_name = d.VerbName;
  facts.summary = d.Describe.empty() ? d.Method + " " + d.Path : d.Describe;
  for (const auto& name : d.PathParams) facts.positionals.push_back({name, "path parameter {" + name + "}", true});
  for (const auto* list : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags}) {
    for (const auto& f : *list) {
      if (f.secret) facts.secret_flags.push_back(f.Name);
      if (f.Type == "file") facts.file_flags.push_back(f.Name);
    }
  }
  facts.read_only = d.Method == "GET";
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

LeafFacts ActionFacts(const actionDescriptor& d) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kAction;
  facts.verb_name = d.VerbName;
  facts.summary = actionUsage(d);
  for (const auto& in : d.Inputs) {
    if (in.Positional) facts.positionals.push_back({in.Name, in.Help, in.Required});
  }
  facts.read_only = true;
  if (d.isCall()) {
    for (const auto& step : d.Calls) {
      AddRequest(facts, DescriptorOf(*step.Leaf));
      if (step.Compensate) AddRequest(facts, DescriptorOf(*step.Compensate->Leaf));
    }
    if (d.Canary) AddRequest(facts, DescriptorOf(*d.Canary->Leaf));
  } else if (d.isCollect()) {
    AddRequest(facts, *d.Collect->Leaf);
  } else {
    AddRequest(facts, *d.Leaf);
  }
  return facts;
}

}  // namespace ostrel::engine
