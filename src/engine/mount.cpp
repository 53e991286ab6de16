/*
 * Builds the command subtree a policy file grants over an API description, and hangs it under a
 * root command. Prepare parses the description, expands wildcards, makes the shared runtime and
 * resolves the actions. BuildTree then resolves and builds each leaf at once, while
 * BuildDeferredTree adds resource groups as placeholders whose builders run on entry. In both
 * trees a mounted action takes the place of the leaf with its verb and resource, and denials
 * become leaves that refuse. The runtime, policy file and descriptors are held by shared pointers,
 * because leaves and builders outlive the build.
 */
#include "engine/mount.h"

#include <algorithm>
#include <functional>

#include "base/strings.h"
#include "engine/action/action.h"
#include "engine/action/leaf.h"
#include "engine/flags.h"
#include "engine/leaf.h"
#include "engine/leaf_facts.h"
#include "engine/omit.h"
#include "engine/resolve.h"
#include "engine/wildcard.h"
#include "guard/coded_error.h"
#include "http/url.h"
#include "openapi/params.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

constexpr std::string_view kDescribeName = "describe";
constexpr std::string_view kDescribeUsage = "print the mounted surface as a readable reference";
// A policy file of only denials or only actions mounts nothing.
constexpr std::string_view kNoVerbs = "Trelkfile mounted no verbs (no `can` grants resolved)";

// The child command `name` of `parent`, added as an intermediate "NAME
// operations" command the first time it is asked for.
cli::Command& ChildGroup(cli::Command& parent, const std::string& name) {
  // Looking first lets surfaces with a common prefix share one group instead of adding it twice.
  if (cli::Command* found = parent.FindCommand(name)) return *found;
  return parent.AddCommand(cli::Command(name, name + " operations"));
}

// The line a surface shows in its parent's command list.
std::string SurfaceUsage(const std::vector<std::string>& group) {
  return "spec-driven " + Join(group, " ") + " verbs";
}

// The command the subtree of a surface at `group` hangs under, made on the
// way.
cli::Command& SurfaceParent(cli::Command& root, const std::vector<std::string>& group) {
  cli::Command* at = &root;
  // The first name stands for the root and the last for the surface itself, which the caller adds.
  // {app, cloud, dns} creates `cloud` under the root and returns it; a group of one or two names
  // returns the root.
  for (size_t i = 1; i + 1 < group.size(); ++i) at = &ChildGroup(*at, group[i]);
  return *at;
}

// A value chain, when set, wins over the literal URL and is shown as its own text.
std::string BaseURLText(const runtime& rt) {
  if (!rt.baseURLValue.IsZero()) return "(resolved from " + rt.baseURLValue.String() + ")";
  return rt.baseURL;
}

}  // namespace

std::shared_ptr<runtime> newRuntime(const policy::Trelkfile& file, std::string_view baseURL, const Config& config) {
  auto rt = std::make_shared<runtime>();
  rt->baseURL = http::NormalizeBaseURL(baseURL);
  // The runtime keeps a bare pointer, so the empty fallback must be static. An environment passed
  // in the config must likewise outlive the runtime.
  static const MapEnvironment nothing;
  rt->env = config.env ? config.env : &nothing;
  rt->providers = policy::Merge(config.Providers, *rt->env);
  rt->auth = file.Auth;
  rt->restrict = file.Restrict;
  rt->baseURLValue = file.BaseURLValue;
  rt->wrap = config.Wrap ? config.Wrap : IdentityWrapper();
  rt->max_collect_pages = config.max_collect_pages > 0 ? config.max_collect_pages : OSTREL_COLLECT_MAX_PAGES;
  // A supplied client is used as it is: the timeout and max_response_bytes are applied just to the
  // client made here.
  if (config.HTTPClient) {
    rt->client = config.HTTPClient;
  } else {
    http::ClientOptions options;
    options.timeout = defaultHTTPTimeout;
    if (config.max_response_bytes > 0) options.max_response_bytes = config.max_response_bytes;
    rt->client = std::make_shared<http::Client>(options);
  }
  return rt;
}

// The steps build on each other: the operation is found first, body flags or a fixed body are
// filled in, omit is applied after them, and the collision check comes last so that it sees the
// final flag lists. The first failure is returned and no partial descriptor leaves.
Result<opDescriptor> resolveDescriptor(const openapi::spec& s, const std::vector<std::string>& wrapPath,
                                       const policy::Grant& grant) {
  auto opID = resolveOp(s, grant);
  if (!opID) return std::unexpected(opID.error());
  auto found = openapi::findOp(s, *opID);
  if (!found) return std::unexpected(found.error());
  opDescriptor d;
  d.VerbName = LeafVerbName(wrapPath, grant.Resource, grant.Verb);
  d.Group = grant.Resource;
  d.Leaf = grant.Verb;
  d.Method = found->method;
  d.Path = found->path;
  d.PathParams = openapi::pathParamsInOrder(found->path);
  // A fixed body replaces the body flags, so they are not even built.
  if (grant.FixedBody && !grant.FixedBody->empty()) {
    json::Object body;
    for (const auto& [key, value] : *grant.FixedBody) body.Set(key, KdlToJson(value));
    d.FixedBody = std::move(body);
  } else {
    // Also reached when the fixed body is present but empty.
    d.BodyFlags = bodyFlagsFrom(openapi::bodySchema(s, *found->operation));
  }
  d.QueryFlags = queryFlagsFrom(*found->operation);
  d.FormFlags = formFlagsFrom(*found->operation);
  d.Grant = formatGrant(grant);
  if (auto ok = applyOmit(d, grant, openapi::bodySchema(s, *found->operation)); !ok) return std::unexpected(ok.error());
  d.Destructive = IsDestructiveVerb(grant.Verb);
  d.Describe = grant.Describe;
  d.Operation = *found->operation;
  // RequestFacts reads the operation's texts only when Source is set, so leaving this out would
  // drop them from the facts without an error.
  d.Source = s.doc;
  if (auto ok = checkFlagCollisions(d); !ok) return std::unexpected(ok.error());
  return d;
}

Result<std::vector<opDescriptor>> resolveDescriptors(const openapi::spec& s, const policy::Trelkfile& file) {
  std::vector<opDescriptor> out;
  for (const auto* grant : MountedGrants(file)) {
    auto d = resolveDescriptor(s, file.Group, *grant);
    if (!d) return std::unexpected(d.error());
    out.push_back(std::move(*d));
  }
  return out;
}

cli::Command buildDenyLeaf(const std::shared_ptr<runtime>& rt, const denyDescriptor& deny) {
  cli::Command leaf(deny.Leaf, "denied by policy");
  leaf.SetDescription(deny.Message);
  // A copy shared by the facts and the action, since both run after the caller's `deny` may be
  // gone.
  auto d = std::make_shared<denyDescriptor>(deny);
  AttachFacts(leaf, [d] { return RefusalFacts(*d); });
  leaf.SetAction([rt, d](const Context& ctx, const cli::Invocation&) -> Status {
    guard::VerbSpec spec;
    spec.name = d->VerbName;
    spec.skip_policy = true;
    spec.action = [d](const Context&) -> Status {
      return std::unexpected(guard::NewCoded(guard::code::kPolicyDenied, guard::kind::kPolicyDenied,
                                             Error::New(d->Message),
                                             "this operation is blocked by a guardrail and cannot be run"));
    };
    // The refusal is raised inside the wrapper, not before it, so the wrapper is handed denied
    // calls under their verb name too.
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

cli::Command buildDescribeLeaf(const std::shared_ptr<runtime>& rt, const policy::Trelkfile& file,
                               std::function<Surface()> surface) {
  cli::Command leaf{std::string(kDescribeName), std::string(kDescribeUsage)};
  auto name = Join(file.Group, ".") + ".describe";
  leaf.SetAction([rt, surface = std::move(surface), name](const Context& ctx, const cli::Invocation& inv) -> Status {
    guard::VerbSpec spec;
    spec.name = name;
    // These closures refer to the invocation and to the captured surface, which last for this
    // call; the wrapper must run them before it returns.
    spec.args = [&inv] { return guard::GateArgs{{}, inv.Args()}; };
    spec.action = [&surface, &inv](const Context&) -> Status {
      inv.Out() << renderProse(surface());
      inv.Out().flush();
      return {};
    };
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

namespace {

using ActionList = std::vector<std::shared_ptr<const actionDescriptor>>;

struct BuiltTree {
  cli::Command command;
  // The surface record, built when asked: only describe and the authors'
  // check read it, and most runs of the program do neither.
  std::function<Surface()> surface;
};

// A mounted action replaces the generated leaf of the same verb and resource.
bool Shadowed(const ActionList& mounted, std::string_view verb, std::string_view resource) {
  return std::any_of(mounted.begin(), mounted.end(),
                     [&](const auto& a) { return a->MountVerb == verb && a->MountResource == resource; });
}

// Every granted leaf, in file order, with the leaves mounted actions replace
// dropped.
std::vector<opDescriptor> Unshadowed(std::vector<opDescriptor> descriptors, const ActionList& mounted) {
  std::erase_if(descriptors, [&](const opDescriptor& d) { return Shadowed(mounted, d.Leaf, d.Group); });
  return descriptors;
}

// What building a surface starts from: the description, the policy file with
// its wildcards expanded, the runtime and the resolved actions.
struct Prepared {
  std::shared_ptr<const openapi::spec> s;
  std::shared_ptr<const policy::Trelkfile> file;
  std::shared_ptr<runtime> rt;
  std::shared_ptr<const ActionList> actions;  // in file order
  // `named` has the actions without a mount resource, for the `action` group, and `mounted` the
  // rest; both share their objects with `actions`.
  ActionList named, mounted;
};

// `spec` holds the description's bytes: config.Spec, or what was moved out
// of it. `resolveAll` runs between the runtime and the actions, as the first
// check of the grants.
template <class ResolveAll>
Result<Prepared> Prepare(const Config& config, std::string spec, ResolveAll resolveAll) {
  if (!config.Trelkfile) return Fail(openapi::Specverb("Config.Trelkfile is nil"));
  const policy::Trelkfile& original = *config.Trelkfile;
  if (original.Group.empty()) return Fail(openapi::Specverb("Trelkfile has no command group"));

  // With a prepared description the `spec` bytes are not read.
  auto s = config.PreparedSpec ? openapi::ParsePrepared(*config.PreparedSpec)
                               : openapi::ParseSwaggerKeeping(std::move(spec));
  if (!s) return std::unexpected(s.error());
  // The expanded copy, not the original, is what the runtime, the actions and the leaves are made
  // from.
  auto expanded = expandWildcards(*s, original);
  if (!expanded) return std::unexpected(expanded.error());
  Prepared p;
  p.s = std::make_shared<const openapi::spec>(std::move(*s));
  p.file = std::make_shared<const policy::Trelkfile>(std::move(*expanded));
  p.rt = newRuntime(*p.file, config.BaseURL.empty() ? std::string_view(p.file->BaseURL) : config.BaseURL, config);
  if (auto ok = resolveAll(p); !ok) return std::unexpected(ok.error());

  auto resolved = resolveActions(*p.s, *p.file, grantedGrants(*p.file));
  if (!resolved) return std::unexpected(resolved.error());
  auto actions = std::make_shared<ActionList>();
  for (auto& a : *resolved) {
    auto shared = std::make_shared<const actionDescriptor>(std::move(a));
    (shared->MountResource.empty() ? p.named : p.mounted).push_back(shared);
    actions->push_back(std::move(shared));
  }
  p.actions = std::move(actions);
  return p;
}

// The function copies shared pointers and the URL text, so it can be called after the Prepared
// record is gone. `verbs` must already lack the leaves that mounted actions replace.
std::function<Surface()> SurfaceOf(const Prepared& p, std::shared_ptr<const std::vector<opDescriptor>> verbs) {
  return [file = p.file, base = BaseURLText(*p.rt), verbs = std::move(verbs), actions = p.actions] {
    std::vector<ActionInfo> infos;
    for (const auto& a : *actions) infos.push_back(ActionInfoOf(*a));
    return buildSurface(*file, base, *verbs, std::move(infos));
  };
}

// The `action` group, when there are named actions, and `describe` close
// the subtree.
Status AddClosingCommands(cli::Command& subtree, const Prepared& p, cli::Command describe) {
  auto group = buildActionGroup(p.rt, p.named);
  if (!group) return std::unexpected(group.error());
  if (*group) subtree.AddCommand(std::move(**group));
  subtree.AddCommand(std::move(describe));
  return {};
}

Result<BuiltTree> BuildTree(const Config& config, std::string spec) {
  std::vector<opDescriptor> descriptors;
  auto p = Prepare(config, std::move(spec), [&](const Prepared& prepared) -> Status {
    auto resolved = resolveDescriptors(*prepared.s, *prepared.file);
    if (!resolved) return std::unexpected(resolved.error());
    // Counted before shadowed leaves are dropped, so a policy whose grants are all replaced by
    // mounted actions still builds.
    if (resolved->empty()) return Fail(openapi::Specverb(kNoVerbs));
    descriptors = std::move(*resolved);
    return {};
  });
  if (!p) return std::unexpected(p.error());
  // The leaves and the surface record share the descriptors.
  auto verbs = std::make_shared<const std::vector<opDescriptor>>(Unshadowed(std::move(descriptors), p->mounted));

  // Resource groups come first, in order of creation, then `action` and `describe`.
  cli::Command subtree(p->file->Group.back(), SurfaceUsage(p->file->Group));
  for (const auto& d : *verbs) {
    // An aliasing shared_ptr: it points at one element but keeps the whole vector alive. The
    // vector is const from here on, so the element does not move.
    auto leaf = buildLeaf(p->rt, std::shared_ptr<const opDescriptor>(verbs, &d));
    if (!leaf) return std::unexpected(leaf.error());
    ChildGroup(subtree, d.Group).AddCommand(std::move(*leaf));
  }
  for (const auto& deny : denyDescriptors(*p->file)) {
    ChildGroup(subtree, deny.Group).AddCommand(buildDenyLeaf(p->rt, deny));
  }
  for (const auto& a : p->mounted) {
    auto leaf = buildActionLeaf(p->rt, a);
    if (!leaf) return std::unexpected(leaf.error());
    leaf->SetName(a->MountVerb);
    ChildGroup(subtree, a->MountResource).AddCommand(std::move(*leaf));
  }
  auto surface = SurfaceOf(*p, verbs);
  if (auto ok = AddClosingCommands(subtree, *p, buildDescribeLeaf(p->rt, *p->file, surface)); !ok) {
    return std::unexpected(ok.error());
  }
  return BuiltTree{std::move(subtree), surface};
}

// One resource group of a deferred build: the same leaves, in the same order,
// as BuildTree gives it.
Result<cli::Command> BuildGroup(const Prepared& p, const std::string& name) {
  cli::Command group(name, name + " operations");
  for (const auto* grant : MountedGrants(*p.file)) {
    // Only grants of this group are resolved, so an error in another group's grant does not appear
    // here.
    if (grant->Resource != name || Shadowed(p.mounted, grant->Verb, grant->Resource)) continue;
    auto d = resolveDescriptor(*p.s, p.file->Group, *grant);
    if (!d) return std::unexpected(d.error());
    auto leaf = buildLeaf(p.rt, std::make_shared<const opDescriptor>(std::move(*d)));
    if (!leaf) return std::unexpected(leaf.error());
    group.AddCommand(std::move(*leaf));
  }
  for (const auto& deny : denyDescriptors(*p.file)) {
    if (deny.Group == name) group.AddCommand(buildDenyLeaf(p.rt, deny));
  }
  for (const auto& a : p.mounted) {
    if (a->MountResource != name) continue;
    auto leaf = buildActionLeaf(p.rt, a);
    if (!leaf) return std::unexpected(leaf.error());
    leaf->SetName(a->MountVerb);
    group.AddCommand(std::move(*leaf));
  }
  return group;
}

// The resource groups in BuildTree's order of creation.
std::vector<std::string> GroupNames(const Prepared& p) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    // Keeps the first appearance. Grants on pets and users, denials on users and keys and an
    // action on pets give pets, users, keys.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  // The walk must keep the order in which BuildTree adds (grants, denials, mounted actions), or
  // the two trees would list their groups differently.
  for (const auto* grant : MountedGrants(*p.file)) {
    if (!Shadowed(p.mounted, grant->Verb, grant->Resource)) add(grant->Resource);
  }
  for (const auto& deny : denyDescriptors(*p.file)) add(deny.Group);
  for (const auto& a : p.mounted) add(a->MountResource);
  return names;
}

// BuildTree whose resource groups and `describe` are deferred commands, each
// built when a command line enters it; everything else is built now.
Result<cli::Command> BuildDeferredTree(const Config& config, std::string spec) {
  auto p = Prepare(config, std::move(spec), [](const Prepared& prepared) -> Status {
    // Looks only for the presence of grants. One that fails to resolve is reported when its group
    // or describe is entered, whereas BuildTree fails at once.
    if (MountedGrants(*prepared.file).empty()) return Fail(openapi::Specverb(kNoVerbs));
    return {};
  });
  if (!p) return std::unexpected(p.error());
  auto shared = std::make_shared<const Prepared>(std::move(*p));

  cli::Command subtree(shared->file->Group.back(), SurfaceUsage(shared->file->Group));
  for (const auto& name : GroupNames(*shared)) {
    // The builder holds the Prepared record by shared pointer and the name by value, as it runs
    // after this function has returned.
    subtree.AddCommand(cli::Command(name, name + " operations")).SetBuilder([shared, name] {
      return BuildGroup(*shared, name);
    });
  }
  cli::Command describe{std::string(kDescribeName), std::string(kDescribeUsage)};
  describe.SetBuilder([shared]() -> Result<cli::Command> {
    // Unlike a group, describe covers the whole surface and so resolves all mounted grants; one
    // bad grant makes it fail.
    auto all = resolveDescriptors(*shared->s, *shared->file);
    if (!all) return std::unexpected(all.error());
    auto verbs = std::make_shared<const std::vector<opDescriptor>>(Unshadowed(std::move(*all), shared->mounted));
    return buildDescribeLeaf(shared->rt, *shared->file, SurfaceOf(*shared, std::move(verbs)));
  });
  if (auto ok = AddClosingCommands(subtree, *shared, std::move(describe)); !ok) return std::unexpected(ok.error());
  return subtree;
}

}  // namespace

Result<Built> BuildWithSurface(const Config& config) {
  auto built = BuildTree(config, config.Spec);
  if (!built) return std::unexpected(built.error());
  return Built{std::move(built->command), built->surface()};
}

// Works on a copy of the config, whose description the other overload can then move out.
Result<cli::Command> Build(const Config& config) { return Build(Config(config)); }

Result<cli::Command> Build(Config&& config) {
  // From here config.Spec is moved-from, which is why the bytes are passed beside the config all
  // the way to Prepare.
  std::string spec = std::move(config.Spec);
  if (config.defer_groups) return BuildDeferredTree(config, std::move(spec));
  auto built = BuildTree(config, std::move(spec));
  if (!built) return std::unexpected(built.error());
  return std::move(built->command);
}

// Checks just the root and the group. Neither the description nor the policy is read, so what is
// wrong with them comes out when `build` runs.
Status MountDeferred(cli::Command* root, const std::vector<std::string>& group, cli::Builder build) {
  if (!root) return Fail(openapi::Specverb("Mount root is nil"));
  if (group.empty()) return Fail(openapi::Specverb("Trelkfile has no command group"));
  cli::Command surface(group.back(), SurfaceUsage(group));
  surface.SetBuilder(std::move(build));
  SurfaceParent(*root, group).AddCommand(std::move(surface));
  return {};
}

namespace {

// Mounts the full tree whatever defer_groups says; BuildTree does not look at it.
Status MountWith(cli::Command* root, const Config& config, std::string spec) {
  if (!root) return Fail(openapi::Specverb("Mount root is nil"));
  // The tree is built before the root is touched, so a failed build adds nothing to it. Success
  // also proves that the Trelkfile is set and its group is not empty, which the next step relies
  // on.
  auto subtree = BuildTree(config, std::move(spec));
  if (!subtree) return std::unexpected(subtree.error());
  SurfaceParent(*root, config.Trelkfile->Group).AddCommand(std::move(subtree->command));
  return {};
}

}  // namespace

Status Mount(cli::Command* root, const Config& config) { return MountWith(root, config, config.Spec); }

Status Mount(cli::Command* root, Config&& config) {
  std::string spec = std::move(config.Spec);
  return MountWith(root, config, std::move(spec));
}

}  // namespace ostrel::engine
