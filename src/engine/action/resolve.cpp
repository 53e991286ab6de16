// Resolving the composite actions of a policy file at mount time. Every
// request an action could send must be a granted leaf; every argument must
// target something on that leaf and reference something in scope.
#include <algorithm>
#include <set>

#include "base/decimal_int.h"
#include "base/quote.h"
#include "base/str_cat.h"
#include "engine/action/action.h"
#include "engine/mount.h"
#include "jmespath/eval.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

using NameSet = std::set<std::string, std::less<>>;
using LeafPtr = std::shared_ptr<const opDescriptor>;

// The engine's own flags on every action leaf; a flag input may not take one.
constexpr std::string_view kActionFlags[] = {"dry-run", "output"};
// Reserved only on collect actions with a cache; see CheckInputFlagNames.
constexpr std::string_view kCacheFlags[] = {"no-cache", "refresh"};

// Common start of this file's policy errors, so that each one names the action it belongs to.
std::string Head(const std::string& action) { return openapi::Specverb("action " + Quote(action)); }

// Looks granted leaves up, resolving each (verb, resource) once however many
// steps name it.
class LeafLookup {
 public:
  // Keeps references only, so the spec, the policy file and the grants must outlive the lookup.
  // One lookup serves all actions of a file, which is how they come to share resolved leaves.
  LeafLookup(const openapi::spec& s, const policy::Trelkfile& file, const GrantMap& granted)
      : s_(s), file_(file), granted_(granted) {}

  // `missing` is the whole deny-by-default message; `resolveHead` prefixes a
  // resolution failure.
  Result<LeafPtr> Find(const std::string& verb, const std::string& resource, const std::string& missing,
                       const std::string& resolveHead) {
    // The grant is checked before the memo is read, so a leaf is handed out only for a pair that
    // is in the grant map, whether or not it was resolved before.
    grantKey key{verb, resource};
    auto grant = granted_.find(key);
    if (grant == granted_.end()) return Fail(missing);
    if (auto hit = memo_.find(key); hit != memo_.end()) return hit->second;
    auto d = resolveDescriptor(s_, file_.Group, grant->second);
    if (!d) return FailPrefix(resolveHead, d.error());
    // Shared ownership lets the descriptors live on in the resolved actions after the lookup is
    // gone.
    auto shared = std::make_shared<const opDescriptor>(std::move(*d));
    memo_.emplace(key, shared);
    return shared;
  }

 private:
  const openapi::spec& s_;
  const policy::Trelkfile& file_;
  const GrantMap& granted_;
  std::map<grantKey, LeafPtr> memo_;
};

// Yields the tail of a sentence, not a whole message: callers put the subject in front, as in
// `action "x" polls ` followed by this text. The closing hint spells out the grant line that would
// permit the request.
std::string DenyByDefault(std::string_view verb, std::string_view resource) {
  return Cat(Quote(verb), " ", Quote(resource), " which no `can` grant authorizes (deny-by-default; add `can ", verb,
             " ", resource, "`)");
}

// ResolveGrantedLeaf: a call, compensation or canary leaf, labelled for messages.
Result<LeafPtr> ResolveGrantedLeaf(LeafLookup& leaves, const std::string& action, const std::string& label,
                                   const std::string& verb, const std::string& resource) {
  // Serves both failures: a missing grant gets it followed by the deny text, and a descriptor that
  // cannot be resolved gets it as a prefix.
  std::string where = Head(action) + " " + label + ": ";
  return leaves.Find(verb, resource, where + DenyByDefault(verb, resource), where);
}

bool HasPathParam(const opDescriptor& d, std::string_view name) {
  return std::find(d.PathParams.begin(), d.PathParams.end(), name) != d.PathParams.end();
}

bool HasFlag(const std::vector<fieldFlag>& flags, std::string_view name) {
  return std::any_of(flags.begin(), flags.end(), [&](const fieldFlag& f) { return f.Name == name; });
}

// Query, body and form flags count alike as argument targets, since an argument is bound by name
// and not by where it ends up in the request.
bool HasAnyFlag(const opDescriptor& d, std::string_view name) {
  return HasFlag(d.QueryFlags, name) || HasFlag(d.BodyFlags, name) || HasFlag(d.FormFlags, name);
}

// `owner-repo`, a path parameter or a flag of the leaf.
Status CheckArgTarget(const std::string& prefix, const policy::ArgBind& arg, const opDescriptor& leaf) {
  // `owner-repo` is one argument that stands for two path parameters, so both must exist on the
  // leaf. This is decided first and finally: a leaf with only `owner` is refused here and never
  // reaches the general check below.
  if (arg.Name == "owner-repo") {
    if (HasPathParam(leaf, "owner") && HasPathParam(leaf, "repo")) return {};
    return Fail(Cat(prefix, "arg ", Quote(arg.Name), " needs the leaf to take owner+repo path params, but ",
                    leaf.Method, " ", leaf.Path, " does not"));
  }
  if (HasPathParam(leaf, arg.Name) || HasAnyFlag(leaf, arg.Name)) return {};
  return Fail(Cat(prefix, "arg ", Quote(arg.Name), " targets nothing on ", leaf.Method, " ", leaf.Path,
                  " (not a path param or flag; fail-closed)"));
}

// `$name` must be a declared input; `$step.path` a step bound in scope.
Status validateCallArgRef(const std::string& prefix, const policy::ArgBind& arg, const NameSet& inputNames,
                          const NameSet& bound) {
  // A value without a leading `$` is a literal and needs nothing in scope.
  if (!arg.Value.starts_with('$')) return {};
  std::string_view body = std::string_view(arg.Value).substr(1);
  // A dot makes it a step reference, whatever the inputs are called. `$run.id` gives the body
  // `run.id` and the step `run`, which must be in `bound`; `$run` has no dot and must be an input.
  // Only the step name is checked, because the path after it depends on a response that does not
  // exist yet.
  if (auto dot = body.find('.'); dot != std::string_view::npos) {
    std::string_view step = body.substr(0, dot);
    if (bound.contains(step)) return {};
    return Fail(Cat(prefix, "arg ", Quote(arg.Name), " references $", step, ".* but no step in scope binds `as ",
                    step, "`"));
  }
  if (inputNames.contains(body)) return {};
  return Fail(Cat(prefix, "arg ", Quote(arg.Name), " references $", body, ", which no `input` declares"));
}

// Checks each argument's source first and its target second, and stops at the first failure.
// `bound` holds the step names visible at this point, so the caller decides which results an
// argument may read.
Status validateCallArgs(const std::string& action, const std::string& where, const std::vector<policy::ArgBind>& args,
                        const opDescriptor& leaf, const NameSet& inputNames, const NameSet& bound) {
  const std::string prefix = Head(action) + " " + where + ": ";
  for (const auto& arg : args) {
    if (auto ok = validateCallArgRef(prefix, arg, inputNames, bound); !ok) return ok;
    if (auto ok = CheckArgTarget(prefix, arg, leaf); !ok) return ok;
  }
  return {};
}

// The poll's variant: no step references, so the whole body names an input.
Status validateArgs(const std::string& action, const std::vector<policy::ArgBind>& args, const opDescriptor& leaf,
                    const NameSet& inputNames) {
  const std::string prefix = Head(action) + ": ";
  for (const auto& arg : args) {
    // The body is looked up whole, so `$run.id` passes only if an input is itself named `run.id`.
    // A poll has no earlier steps whose results could be read.
    if (arg.Value.starts_with('$') && !inputNames.contains(std::string_view(arg.Value).substr(1))) {
      return Fail(Cat(prefix, "arg ", Quote(arg.Name), " references $", std::string_view(arg.Value).substr(1),
                      ", which no `input` declares"));
    }
    if (auto ok = CheckArgTarget(prefix, arg, leaf); !ok) return ok;
  }
  return {};
}

// Checks only that the expression is valid, so that a mistake shows at mount time and not in the
// middle of a run. Whether it suits the response is found out when it is evaluated.
Status CheckExpression(const std::string& action, std::string_view field, const std::string& expression) {
  if (auto ok = jmespath::Validate(expression); !ok) return FailPrefix(Cat(Head(action), ": ", field, ": "), ok.error());
  return {};
}

// An action's optional fail-when must compile.
Status CheckFailWhen(const policy::Action& a) {
  if (a.FailWhen.empty()) return {};
  return CheckExpression(a.Name, "fail-when", a.FailWhen);
}

// Adds the action and the field to positiveDuration's error, which by itself quotes only the text.
// A success is always above zero.
Result<Duration> DurationField(const std::string& action, std::string_view field, const std::string& text) {
  auto d = positiveDuration(text);
  if (!d) return FailPrefix(Cat(Head(action), ": ", field, ": "), d.error());
  return d;
}

// Copies names and values as written, `$` references included; they are replaced by input values
// or step results when the action runs. Validate the arguments against their leaf as well, since
// nothing is checked here.
stepflow::Args StepArgs(const std::vector<policy::ArgBind>& args) {
  stepflow::Args out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back({a.Name, a.Value});
  return out;
}

// Collects the input names and refuses any default on the way. Only a poll makes the pre-flight
// request that a default is evaluated against, so on the other kinds a default could never get a
// value.
Result<NameSet> InputNamesWithoutDefaults(const policy::Action& a, std::string_view kind) {
  NameSet names;
  for (const auto& in : a.Inputs) {
    if (!in.Default.empty()) {
      return Fail(Cat(Head(a.Name), ": input ", Quote(in.Name), ": `default` is a poll-action pre-flight binding and "
                      "is not supported on ", kind, " actions (fail-closed)"));
    }
    names.insert(in.Name);
  }
  return names;
}

// Keeps the inputs that have a default, unlike InputNamesWithoutDefaults. A poll argument naming
// one therefore passes validateArgs, and validateDefaults then refuses it with the more precise
// reason.
NameSet InputNamesOf(const policy::Action& a) {
  NameSet names;
  for (const auto& in : a.Inputs) names.insert(in.Name);
  return names;
}

// Sets what all three kinds of action have in common; the resolvers add the rest. An empty
// `MountResource` means that the action is not mounted, which actionVerbName and resolveCallAction
// rely on.
void FillCommon(actionDescriptor& d, const policy::Trelkfile& file, const policy::Action& a) {
  d.Name = a.Name;
  d.VerbName = actionVerbName(file.Group, a);
  d.Describe = a.Describe;
  d.Inputs = a.Inputs;
  d.FailWhen = a.FailWhen;
  d.MountVerb = a.MountVerb;
  d.MountResource = a.MountResource;
}

// Resolves the canary, whose arguments may read the steps in `bound`. `a.Canary` must be set, as
// it is dereferenced at once.
Result<stepflow::Canary> ResolveCanary(LeafLookup& leaves, const policy::Action& a, const NameSet& inputNames,
                                       const NameSet& bound) {
  const policy::Canary& c = *a.Canary;
  auto leaf = ResolveGrantedLeaf(leaves, a.Name, "canary", c.Verb, c.Resource);
  if (!leaf) return std::unexpected(leaf.error());
  auto every = DurationField(a.Name, "canary every", c.Every);
  if (!every) return std::unexpected(every.error());
  auto window = DurationField(a.Name, "canary window", c.Window);
  if (!window) return std::unexpected(window.error());
  // `degraded-when` is always validated, whereas `healthy-when` may be left empty and is then
  // skipped.
  if (auto ok = CheckExpression(a.Name, "canary degraded-when", c.DegradedWhen); !ok) return std::unexpected(ok.error());
  if (!c.HealthyWhen.empty()) {
    if (auto ok = CheckExpression(a.Name, "canary healthy-when", c.HealthyWhen); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (auto ok = validateCallArgs(a.Name, "canary", c.Args, **leaf, inputNames, bound); !ok) {
    return std::unexpected(ok.error());
  }
  // The values are positional, and `every` and `window` share a type, as do the two expressions:
  // swapping either pair would still compile and would silently change the canary.
  return stepflow::Canary{std::make_shared<LeafHandle>(*leaf), StepArgs(c.Args), *every, *window,
                          c.DegradedWhen, c.HealthyWhen, c.As};
}

// Resolves one call and its optional compensation. `bound` must hold only the names of earlier
// calls, so a call can read neither its own result nor a later one.
Result<stepflow::Step> ResolveCall(LeafLookup& leaves, const policy::Action& a, size_t index,
                                   const NameSet& inputNames, const NameSet& bound) {
  const policy::Call& call = a.Calls[index];
  // Messages count from one: index 0 is reported as `call 1`, and its undo step as `call 1
  // compensate`.
  const std::string label = "call " + std::to_string(index + 1);
  auto leaf = ResolveGrantedLeaf(leaves, a.Name, label, call.Verb, call.Resource);
  if (!leaf) return std::unexpected(leaf.error());
  if (auto ok = validateCallArgs(a.Name, label, call.Args, **leaf, inputNames, bound); !ok) {
    return std::unexpected(ok.error());
  }
  stepflow::Step step{std::make_shared<LeafHandle>(*leaf), StepArgs(call.Args), call.As, std::nullopt};
  // Without a compensation the step is complete, and its `Compensate` stays empty.
  if (!call.Compensate) return step;
  const policy::Compensation& comp = *call.Compensate;
  const std::string compLabel = label + " compensate";
  auto compLeaf = ResolveGrantedLeaf(leaves, a.Name, compLabel, comp.Verb, comp.Resource);
  if (!compLeaf) return std::unexpected(compLeaf.error());
  // A compensation may read what its own call returned.
  NameSet scope = bound;
  // The name goes into a copy, so `bound` is untouched here; resolveCallAction adds it for the
  // calls that follow. With earlier step `a` and this call bound as `b`, the call itself sees {a}
  // and its compensation sees {a, b}.
  if (!call.As.empty()) scope.insert(call.As);
  if (auto ok = validateCallArgs(a.Name, compLabel, comp.Args, **compLeaf, inputNames, scope); !ok) {
    return std::unexpected(ok.error());
  }
  step.Compensate = stepflow::Compensation{std::make_shared<LeafHandle>(*compLeaf), StepArgs(comp.Args)};
  return step;
}

// Resolves the calls in file order and lets the set of readable step names grow with them, so
// every reference points backwards. The canary comes last because it may read any named step.
Result<actionDescriptor> resolveCallAction(LeafLookup& leaves, const policy::Trelkfile& file,
                                           const policy::Action& a) {
  auto inputNames = InputNamesWithoutDefaults(a, "call");
  if (!inputNames) return std::unexpected(inputNames.error());
  actionDescriptor d;
  FillCommon(d, file, a);
  NameSet bound;
  for (size_t i = 0; i < a.Calls.size(); ++i) {
    auto step = ResolveCall(leaves, a, i, *inputNames, bound);
    if (!step) return std::unexpected(step.error());
    d.Calls.push_back(std::move(*step));
    // Added only after the call has been resolved, which keeps a call from referring to itself. A
    // call without `as` is still sent, but nothing can refer to its result.
    if (!a.Calls[i].As.empty()) bound.insert(a.Calls[i].As);
  }
  if (auto ok = CheckFailWhen(a); !ok) return std::unexpected(ok.error());
  if (a.Canary) {
    auto canary = ResolveCanary(leaves, a, *inputNames, bound);
    if (!canary) return std::unexpected(canary.error());
    d.Canary = std::move(*canary);
  }
  // True exactly when the call action is mounted on a resource. The poll and collect resolvers
  // leave this field alone.
  d.Combine = !d.MountResource.empty();
  return d;
}

// Checks that each default compiles and that no poll argument depends on an input that has one. It
// reads `a.Poll`, so it may be called for poll actions only.
Status validateDefaults(const policy::Action& a) {
  for (const auto& in : a.Inputs) {
    if (in.Default.empty()) continue;
    if (auto ok = jmespath::Validate(in.Default); !ok) {
      return FailPrefix(Cat(Head(a.Name), ": input ", Quote(in.Name), " default: "), ok.error());
    }
    for (const auto& arg : a.Poll->Args) {
      // Comparing the whole value is enough, since a poll argument is either a literal or exactly
      // `$` plus an input name. The argument is refused even though a caller could supply the
      // input, because the default must work when they do not.
      if (arg.Value != "$" + in.Name) continue;
      return Fail(Cat(Head(a.Name), ": input ", Quote(in.Name),
                      " has a `default` resolved from the poll response, so it cannot also bind poll arg ",
                      Quote(arg.Name), " (the request is built before the default resolves; fail-closed)"));
    }
  }
  return {};
}

// Needs `a.Poll` to be set. All checks run before the descriptor is filled, so a failure never
// yields a half-built action.
Result<actionDescriptor> resolvePollAction(LeafLookup& leaves, const policy::Trelkfile& file,
                                           const policy::Action& a) {
  const policy::Poll& p = *a.Poll;
  auto leaf = leaves.Find(p.Verb, p.Resource, Head(a.Name) + " polls " + DenyByDefault(p.Verb, p.Resource),
                          Head(a.Name) + ": ");
  if (!leaf) return std::unexpected(leaf.error());
  auto every = DurationField(a.Name, "every", p.Every);
  if (!every) return std::unexpected(every.error());
  auto timeout = DurationField(a.Name, "timeout", p.Timeout);
  if (!timeout) return std::unexpected(timeout.error());
  if (auto ok = CheckExpression(a.Name, "until", p.Until); !ok) return std::unexpected(ok.error());
  if (auto ok = CheckFailWhen(a); !ok) return std::unexpected(ok.error());
  if (auto ok = validateArgs(a.Name, p.Args, **leaf, InputNamesOf(a)); !ok) return std::unexpected(ok.error());
  if (auto ok = validateDefaults(a); !ok) return std::unexpected(ok.error());
  actionDescriptor d;
  FillCommon(d, file, a);
  // Shares the descriptor held by the lookup, so actions that use the same leaf point to one
  // object.
  d.Leaf = *leaf;
  d.Args = StepArgs(p.Args);
  d.Until = p.Until;
  d.Every = *every;
  d.Timeout = *timeout;
  d.As = p.As;
  return d;
}

// Stricter than CheckArgTarget: path, body and form parameters do not count, because paging works
// through the query string.
Status CheckQueryParam(const std::string& action, std::string_view field, const std::string& name,
                       const opDescriptor& leaf) {
  if (HasFlag(leaf.QueryFlags, name)) return {};
  return Fail(Cat(Head(action), ": ", field, " ", Quote(name), " is not a query flag on ", leaf.Method, " ",
                  leaf.Path));
}

// A literal passes; `$n` must name an input. There is no step form here, so a dotted body is
// looked up whole, as in validateArgs.
Status validateCollectRef(const std::string& action, std::string_view field, const std::string& value,
                          const NameSet& inputNames) {
  if (!value.starts_with('$')) return {};
  std::string_view body = std::string_view(value).substr(1);
  if (inputNames.contains(body)) return {};
  return Fail(Cat(Head(action), ": ", field, " references $", body, ", which no `input` declares"));
}

Status validateCollectArgs(const std::string& action, const NameSet& inputNames, const policy::Collect& c,
                           const opDescriptor& leaf) {
  if (auto ok = CheckQueryParam(action, "page-param", c.PageParam, leaf); !ok) return ok;
  if (auto ok = CheckQueryParam(action, "limit-param", c.LimitParam, leaf); !ok) return ok;
  if (auto ok = validateCollectRef(action, "limit", c.Limit, inputNames); !ok) return ok;
  // The empty scope makes every `$step.path` reference fail, as a collection has no earlier step
  // to read from.
  return validateCallArgs(action, "collect", c.Args, leaf, inputNames, {});
}

// No text gives zero, which CheckInputFlagNames reads as no cache.
Result<Duration> parseCollectCache(const std::string& action, const std::string& text) {
  if (text.empty()) return Duration::zero();
  auto ttl = ParseDuration(text);
  if (!ttl) {
    return FailPrefix(Cat(Head(action), ": cache ", Quote(text), " is not a valid duration (e.g. \"10m\", \"1h\"): "),
                      ttl.error());
  }
  // An explicit `0s` is refused, so a zero lifetime can only mean that no cache was configured.
  if (*ttl <= Duration::zero()) return Fail(Cat(Head(action), ": cache ", Quote(text), " must be a positive duration"));
  return ttl;
}

// Resolves a paged collection, with `a.Collect` as its precondition. Both paging parameters must
// be query flags of the leaf, and the limit may come from an input.
Result<actionDescriptor> resolveCollectAction(LeafLookup& leaves, const policy::Trelkfile& file,
                                              const policy::Action& a) {
  auto inputNames = InputNamesWithoutDefaults(a, "collect");
  if (!inputNames) return std::unexpected(inputNames.error());
  const policy::Collect& c = *a.Collect;
  auto leaf = leaves.Find(c.Verb, c.Resource, Head(a.Name) + " collects " + DenyByDefault(c.Verb, c.Resource),
                          Head(a.Name) + ": ");
  if (!leaf) return std::unexpected(leaf.error());
  // This must be a plain number above zero: unlike `limit`, it cannot refer to an input, so `$n`
  // fails here.
  auto limit = ParseDecimalInt(c.DefaultLimit);
  if (!limit || *limit <= 0) {
    return Fail(Cat(Head(a.Name), ": default-limit ", Quote(c.DefaultLimit), " must be a positive integer"));
  }
  if (auto ok = validateCollectArgs(a.Name, *inputNames, c, **leaf); !ok) return std::unexpected(ok.error());
  if (auto ok = CheckFailWhen(a); !ok) return std::unexpected(ok.error());
  auto ttl = parseCollectCache(a.Name, c.Cache);
  if (!ttl) return std::unexpected(ttl.error());
  actionDescriptor d;
  FillCommon(d, file, a);
  // The fields are positional, and the page parameter, the limit parameter and the limit stand
  // side by side as text, so a wrong order would compile unnoticed.
  d.Collect = collectStep{*leaf, StepArgs(c.Args), c.PageParam, c.LimitParam, c.Limit, *limit, c.As, *ttl};
  return d;
}

// Two flags of one name on a leaf cannot both be meant: refuse the policy.
Status CheckInputFlagNames(const actionDescriptor& d) {
  // The cache flags are reserved only if a lifetime is set: an input named `refresh` is refused on
  // a cached collection and accepted on any other action.
  const bool cached = d.Collect && d.Collect->CacheTTL > Duration::zero();
  for (const auto& in : d.Inputs) {
    // A positional input takes no flag name, so it may be called `output` without a clash.
    if (in.Positional) continue;
    bool taken = std::find(std::begin(kActionFlags), std::end(kActionFlags), in.Name) != std::end(kActionFlags) ||
                 (cached && std::find(std::begin(kCacheFlags), std::end(kCacheFlags), in.Name) != std::end(kCacheFlags));
    if (taken) {
      return Fail(Cat(Head(d.Name), ": input ", Quote(in.Name), " collides with the action's own --", in.Name,
                      " flag (fail-closed)"));
    }
  }
  return {};
}

// Picks the kind by what is present: calls win over a collection, and anything else is treated as
// a poll, so an action reaching that last case must have one. The flag check follows because it
// needs the resolved cache lifetime.
Result<actionDescriptor> resolveAction(LeafLookup& leaves, const policy::Trelkfile& file, const policy::Action& a) {
  Result<actionDescriptor> d = !a.Calls.empty() ? resolveCallAction(leaves, file, a)
                               : a.Collect      ? resolveCollectAction(leaves, file, a)
                                                : resolvePollAction(leaves, file, a);
  if (!d) return d;
  if (auto ok = CheckInputFlagNames(*d); !ok) return std::unexpected(ok.error());
  return d;
}

}  // namespace

// The cast is unchecked, so `leaf` must really be a LeafHandle. That holds for the steps,
// compensations and canaries built in this file; a leaf of another type would be undefined
// behaviour.
const opDescriptor& DescriptorOf(const stepflow::Leaf& leaf) {
  return static_cast<const LeafHandle&>(leaf).Descriptor();
}

// All or nothing: the first action that fails to resolve rejects the whole list, so a policy is
// never mounted in part. The result keeps the order of the file.
Result<std::vector<actionDescriptor>> resolveActions(const openapi::spec& s, const policy::Trelkfile& file,
                                                     const GrantMap& granted) {
  std::vector<actionDescriptor> out;
  if (file.Actions.empty()) return out;
  LeafLookup leaves(s, file, granted);
  out.reserve(file.Actions.size());
  for (const auto& a : file.Actions) {
    auto d = resolveAction(leaves, file, a);
    if (!d) return std::unexpected(d.error());
    out.push_back(std::move(*d));
  }
  return out;
}

// Refuses zero and negative values as well as unreadable text: `10s` passes, while `0s` parses and
// then fails the second test. A zero interval or timeout would make no sense for a timer.
Result<Duration> positiveDuration(std::string_view text) {
  auto d = ParseDuration(text);
  if (!d) return FailPrefix(Quote(text) + " is not a duration (e.g. \"10s\", \"30m\"): ", d.error());
  if (*d <= Duration::zero()) return Fail(Quote(text) + " must be greater than zero");
  return d;
}

// Joins the group words and the action with dots. Group {ci} and action `deploy` give
// `ci.action.deploy`; mounted as verb `create` on resource `run`, the same action becomes
// `ci.run.create`, without the `action` part and its own name.
std::string actionVerbName(const std::vector<std::string>& group, const policy::Action& action) {
  std::string name;
  for (const auto& word : group) name += word + ".";
  if (!action.MountResource.empty()) return name + action.MountResource + "." + action.MountVerb;
  return name + "action." + action.Name;
}

}  // namespace ostrel::engine
