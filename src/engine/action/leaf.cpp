/*
 * Turns an action descriptor into a command-line verb, and a run of that verb into a guarded call,
 * collect or poll. Building a command fixes its flags and works out once which inputs end up in a
 * request URL. Each run then wraps two callbacks over the same invocation, one giving the gate
 * those inputs and one doing the work, plus a cache-hit flag they share with the audit record. A
 * separate path flattens a descriptor into plain facts without running anything.
 */
#include "engine/action/leaf.h"

#include "base/quote.h"
#include "base/str_cat.h"
#include "engine/action/run.h"
#include "engine/action/usage.h"
#include "engine/fire.h"
#include "engine/flags.h"
#include "engine/leaf_facts.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

// Decides both whether the cache flags exist and whether a hit is recorded. The collect path reads
// `no-cache` and `refresh` only under the same TTL test, so the conditions have to change
// together.
bool HasCache(const actionDescriptor& d) { return d.Collect && d.Collect->CacheTTL > Duration::zero(); }

std::vector<cli::FlagSpec> ActionFlags(const actionDescriptor& d) {
  std::vector<cli::FlagSpec> flags = {
      {"dry-run", cli::FlagKind::kBool, "print the action plan (the call sequence and compiled until) without firing it"},
      OutputFlag(),
  };
  if (HasCache(d)) {
    flags.push_back({"no-cache", cli::FlagKind::kBool, "bypass the TTL cache for this run (no read, no write)"});
    flags.push_back({"refresh", cli::FlagKind::kBool, "invalidate the cached entry and refetch"});
  }
  // A positional input gets no flag; it appears in the usage text instead.
  for (const auto& in : d.Inputs) {
    if (!in.Positional) flags.push_back({in.Name, cli::FlagKind::kString, in.Help});
  }
  return flags;
}

std::string PositionalUsage(const actionDescriptor& d) {
  std::string out;
  for (const auto& in : d.Inputs) {
    if (!in.Positional) continue;
    if (!out.empty()) out += ' ';
    out += "<" + in.Name + ">";
  }
  return out;
}

Status RunAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                 bool& cacheHit) {
  // Before the first request (a pre-flight, a page, a step) and before a plan:
  // an unknown --output found after the writes went out would invite a retry
  // that repeats them.
  if (auto ok = CheckRenderable("", inv.String("output")); !ok) return ok;
  auto in = bindInputs(d, inv);
  if (!in) return std::unexpected(in.error());
  if (d.isCall()) return runCallAction(rt, ctx, inv, d, *in);
  // Only a collection can set `cacheHit`. It takes the inputs by value because it may add its list
  // to them for the fail_when check.
  if (d.isCollect()) return runCollectAction(rt, ctx, inv, d, std::move(*in), cacheHit);
  return RunPollAction(rt, ctx, inv, d, std::move(*in));
}

// The references among `args` that land in the URL of `leaf`.
void AddURLBound(std::set<std::string, std::less<>>& out, const stepflow::Args& args, const opDescriptor& leaf) {
  // What goes into the set is the input's name, not the argument's: an argument `page` with value
  // `$n` adds `n` when `page` is a query flag of the leaf. Literals are skipped, since no input
  // feeds them.
  for (const auto& arg : args) {
    if (!arg.Value.starts_with('$')) continue;
    bool toURL = arg.Name == "owner-repo" ||
                 std::find(leaf.PathParams.begin(), leaf.PathParams.end(), arg.Name) != leaf.PathParams.end() ||
                 std::any_of(leaf.QueryFlags.begin(), leaf.QueryFlags.end(),
                             [&](const fieldFlag& f) { return f.Name == arg.Name; });
    if (toURL) out.insert(arg.Value.substr(1));
  }
}

}  // namespace

std::set<std::string, std::less<>> urlBoundInputs(const actionDescriptor& d) {
  std::set<std::string, std::less<>> out;
  if (d.isCall()) {
    for (const auto& step : d.Calls) AddURLBound(out, step.Args, DescriptorOf(*step.Leaf));
  } else if (d.isCollect()) {
    AddURLBound(out, d.Collect->Args, *d.Collect->Leaf);
    // The limit goes out as a query parameter without being among the step's arguments, so its
    // input is added here: `$max` adds `max`.
    if (d.Collect->Limit.starts_with('$')) out.insert(d.Collect->Limit.substr(1));
  } else {
    AddURLBound(out, d.Args, *d.Leaf);
  }
  return out;
}

// Gives the gate the URL-bound inputs by name, as typed. An input that was not supplied is left
// out, even if it has a default.
guard::GateArgs actionArgsFunc(const actionDescriptor& d, const std::set<std::string, std::less<>>& urlBound,
                               const cli::Invocation& inv) {
  guard::GateArgs gate;
  const auto& positional = inv.Args();
  size_t next = 0;
  for (const auto& in : d.Inputs) {
    const std::string* value = nullptr;
    std::string flag;
    if (in.Positional) {
      // Advances for a positional that is not URL-bound too, or later values would shift: with
      // inputs `a` and `b`, only `b` bound, and arguments `x y`, the gate gets `b` = `y`.
      if (next < positional.size()) value = &positional[next++];
    } else if (inv.IsSet(in.Name)) {
      flag = inv.String(in.Name);
      value = &flag;
    }
    if (value && urlBound.contains(in.Name)) gate.named[in.Name] = *value;
  }
  return gate;
}

// The callbacks share ownership of the runtime and the descriptor, so the command may outlive the
// caller's pointers. A flag that cannot be added fails the build, under the verb's name.
Result<cli::Command> buildActionLeaf(std::shared_ptr<runtime> rt, std::shared_ptr<const actionDescriptor> d) {
  cli::Command leaf(d->Name, actionUsage(*d));
  leaf.SetDescription([d] { return actionDescription(*d); }).SetArgsUsage(PositionalUsage(*d));
  AttachFacts(leaf, [rt, d] { return ActionFacts(*d, *rt); });
  for (auto& flag : ActionFlags(*d)) {
    if (auto ok = leaf.AddFlag(std::move(flag)); !ok) return FailPrefix(openapi::Specverb(d->VerbName + ": "), ok.error());
  }
  auto urlBound = std::make_shared<const std::set<std::string, std::less<>>>(urlBoundInputs(*d));
  leaf.SetAction([rt, d, urlBound](const Context& ctx, const cli::Invocation& inv) -> Status {
    // Fresh for each run, so a hit never carries over to the next one.
    auto cacheHit = std::make_shared<bool>(false);
    guard::VerbSpec spec;
    spec.name = d->VerbName;
    // The invocation is held by reference here and in the action, so neither callback may be kept
    // beyond this call.
    spec.args = [d, urlBound, &inv] { return actionArgsFunc(*d, *urlBound, inv); };
    spec.action = [rt, d, &inv, cacheHit](const Context& c) { return RunAction(*rt, c, inv, *d, *cacheHit); };
    // Its own line and one per request that changes something: a sequence
    // that has begun must be able to record its compensations too.
    const size_t changing = ChangingRequests(*d);
    // Three changing requests reserve 4 lines; a dry run, or an action that changes nothing,
    // reserves 0.
    spec.reserve_lines = changing > 0 && !inv.Bool("dry-run") ? changing + 1 : 0;
    if (HasCache(*d)) {
      spec.on_complete = [cacheHit](guard::Record& record) {
        if (*cacheHit) record.cache = "hit";
      };
    }
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

Result<std::optional<cli::Command>> buildActionGroup(const std::shared_ptr<runtime>& rt,
                                                     const std::vector<std::shared_ptr<const actionDescriptor>>& named) {
  // With no named actions there is no group at all, rather than an empty one. Otherwise one leaf
  // that fails to build fails the whole group.
  if (named.empty()) return std::nullopt;
  cli::Command group("action", "complex actions: bounded composite verbs");
  for (const auto& d : named) {
    auto leaf = buildActionLeaf(rt, d);
    if (!leaf) return std::unexpected(leaf.error());
    group.AddCommand(std::move(*leaf));
  }
  return std::optional<cli::Command>(std::move(group));
}

// Fills only the fields of the action's own kind; the rest keep their defaults.
ActionInfo ActionInfoOf(const actionDescriptor& d) {
  ActionInfo info;
  info.Name = d.VerbName;
  info.Leaf = d.Name;
  info.Describe = d.Describe;
  info.FailWhen = d.FailWhen;
  info.MountVerb = d.MountVerb;
  info.MountResource = d.MountResource;
  if (d.isCall()) {
    for (const auto& step : d.Calls) {
      const opDescriptor& leaf = DescriptorOf(*step.Leaf);
      ActionCallInfo call{leaf.Method, leaf.Path, leaf.Grant, step.As, std::nullopt};
      if (step.Compensate) {
        const opDescriptor& comp = DescriptorOf(*step.Compensate->Leaf);
        call.Compensate = ActionCompensateInfo{comp.Method, comp.Path, comp.Grant};
      }
      info.Calls.push_back(std::move(call));
    }
    if (d.Canary) {
      const stepflow::Canary& c = *d.Canary;
      const opDescriptor& leaf = DescriptorOf(*c.Leaf);
      info.Canary = ActionCanaryInfo{leaf.Method, leaf.Path, leaf.Grant, FormatDuration(c.Every),
                                     FormatDuration(c.Window), c.DegradedWhen, c.HealthyWhen, c.As};
    }
  } else if (d.isCollect()) {
    const collectStep& c = *d.Collect;
    info.Collect = ActionCollectInfo{c.Leaf->Method, c.Leaf->Path, c.Leaf->Grant, c.PageParam, c.LimitParam,
                                     c.DefaultLimit, c.As,
                                     c.CacheTTL > Duration::zero() ? FormatDuration(c.CacheTTL) : ""};
  } else {
    info.Method = d.Leaf->Method;
    info.Path = d.Leaf->Path;
    info.Grant = d.Leaf->Grant;
    info.Every = FormatDuration(d.Every);
    info.Timeout = FormatDuration(d.Timeout);
    info.Until = d.Until;
    for (const auto& in : d.Inputs) {
      // An empty default counts as none and is not listed.
      if (!in.Default.empty()) info.Defaults.push_back({in.Name, in.Default});
    }
  }
  return info;
}

}  // namespace ostrel::engine
