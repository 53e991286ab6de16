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
  facts.read_only = facts.read_only && !ChangesSomething(d);
  facts.destructive = facts.destructive || IsDelete(d);
}

// Every request an action names, once each.
void ForEachRequest(const actionDescriptor& d, const std::function<void(const opDescriptor&)>& visit) {
  if (d.isCall()) {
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

}  // namespace

std::optional<LeafFacts> FactsOf(const cli::Command& command) {
  const auto* facts = std::any_cast<FactsFn>(&command.Meta());
  if (!facts || !*facts) return std::nullopt;
  return (*facts)();
}

void AttachFacts(cli::Command& command, std::function<LeafFacts()> facts) {
  command.SetMeta(FactsFn(std::move(facts)));
}

bool ChangesSomething(const opDescriptor& d) { return d.Method != "GET"; }

size_t ChangingRequests(const actionDescriptor& d) {
  size_t changing = 0;
  ForEachRequest(d, [&changing](const opDescriptor& request) { changing += ChangesSomething(request) ? 1 : 0; });
  return changing;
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

LeafFacts ActionFacts(const actionDescriptor& d) {
  LeafFacts facts;
  facts.kind = LeafFacts::Kind::kAction;
  facts.verb_name = d.VerbName;
  facts.summary = actionUsage(d);
  for (const auto& in : d.Inputs) {
    if (in.Positional) facts.positionals.push_back({in.Name, in.Help, in.Required});
  }
  facts.read_only = true;
  ForEachRequest(d, [&facts](const opDescriptor& request) { AddRequest(facts, request); });
  return facts;
}

}  // namespace ostrel::engine
