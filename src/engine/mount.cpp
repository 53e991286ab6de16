#include "engine/mount.h"

#include <algorithm>
#include <functional>

#include "base/strings.h"
#include "engine/action.h"
#include "engine/action_leaf.h"
#include "engine/flags.h"
#include "engine/leaf.h"
#include "engine/leaf_facts.h"
#include "engine/resolve.h"
#include "engine/wildcard.h"
#include "guard/coded_error.h"
#include "http/url.h"
#include "openapi/params.h"

namespace ostrel::engine {

namespace {

// The child command `name` of `parent`, added as an intermediate "NAME
// operations" command the first time it is asked for.
cli::Command& ChildGroup(cli::Command& parent, const std::string& name) {
  if (cli::Command* found = parent.FindCommand(name)) return *found;
  return parent.AddCommand(cli::Command(name, name + " operations"));
}

std::string BaseURLText(const runtime& rt) {
  if (!rt.baseURLValue.IsZero()) return "(resolved from " + rt.baseURLValue.String() + ")";
  return rt.baseURL;
}

}  // namespace

std::shared_ptr<runtime> newRuntime(const policy::Trelkfile& file, std::string_view baseURL, const Config& config) {
  auto rt = std::make_shared<runtime>();
  rt->baseURL = http::NormalizeBaseURL(baseURL);
  static const MapEnvironment nothing;
  rt->env = config.env ? config.env : &nothing;
  rt->providers = policy::Merge(config.Providers, *rt->env);
  rt->auth = file.Auth;
  rt->restrict = file.Restrict;
  rt->baseURLValue = file.BaseURLValue;
  rt->wrap = config.Wrap ? config.Wrap : IdentityWrapper();
  rt->max_collect_pages = config.max_collect_pages > 0 ? config.max_collect_pages : OSTREL_COLLECT_MAX_PAGES;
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
    d.BodyFlags = bodyFlagsFrom(openapi::bodySchema(s, *found->operation));
  }
  d.QueryFlags = queryFlagsFrom(*found->operation);
  d.FormFlags = formFlagsFrom(*found->operation);
  d.Destructive = IsDestructiveVerb(grant.Verb);
  d.Grant = formatGrant(grant);
  d.Describe = grant.Describe;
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
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

cli::Command buildDescribeLeaf(const std::shared_ptr<runtime>& rt, const policy::Trelkfile& file,
                               std::function<Surface()> surface) {
  cli::Command leaf("describe", "print the mounted surface as a readable reference");
  auto name = Join(file.Group, ".") + ".describe";
  leaf.SetAction([rt, surface = std::move(surface), name](const Context& ctx, const cli::Invocation& inv) -> Status {
    guard::VerbSpec spec;
    spec.name = name;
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

struct BuiltTree {
  cli::Command command;
  // The surface record, built when asked: only describe and the authors'
  // check read it, and most runs of the program do neither.
  std::function<Surface()> surface;
};

// `spec` holds the description's bytes: config.Spec, or what was moved out
// of it.
Result<BuiltTree> BuildTree(const Config& config, std::string spec) {
  if (!config.Trelkfile) return Fail("specverb: Config.Trelkfile is nil");
  const policy::Trelkfile& original = *config.Trelkfile;
  if (original.Group.empty()) return Fail("specverb: Trelkfile has no command group");

  auto s = openapi::ParseSwaggerKeeping(std::move(spec));
  if (!s) return std::unexpected(s.error());
  auto expanded = expandWildcards(*s, original);
  if (!expanded) return std::unexpected(expanded.error());
  auto file = std::make_shared<const policy::Trelkfile>(std::move(*expanded));

  auto rt = newRuntime(*file, config.BaseURL.empty() ? std::string_view(file->BaseURL) : config.BaseURL, config);
  auto descriptors = resolveDescriptors(*s, *file);
  if (!descriptors) return std::unexpected(descriptors.error());
  if (descriptors->empty()) return Fail("specverb: Trelkfile mounted no verbs (no `can` grants resolved)");

  auto resolved = resolveActions(*s, *file, grantedGrants(*file));
  if (!resolved) return std::unexpected(resolved.error());
  // In file order for the surface record; named and mounted for the tree.
  auto actions = std::make_shared<std::vector<std::shared_ptr<const actionDescriptor>>>();
  std::vector<std::shared_ptr<const actionDescriptor>> named, mounted;
  for (auto& a : *resolved) {
    auto shared = std::make_shared<const actionDescriptor>(std::move(a));
    (shared->MountResource.empty() ? named : mounted).push_back(shared);
    actions->push_back(std::move(shared));
  }

  // A mounted action replaces the generated leaf of the same verb and resource.
  std::erase_if(*descriptors, [&](const opDescriptor& d) {
    return std::any_of(mounted.begin(), mounted.end(),
                       [&](const auto& a) { return a->MountVerb == d.Leaf && a->MountResource == d.Group; });
  });
  // The leaves and the surface record share the descriptors.
  auto verbs = std::make_shared<const std::vector<opDescriptor>>(std::move(*descriptors));

  // Resource groups come first, in order of creation, then `action` and `describe`.
  cli::Command subtree(file->Group.back(), "spec-driven " + Join(file->Group, " ") + " verbs");
  for (const auto& d : *verbs) {
    auto leaf = buildLeaf(rt, std::shared_ptr<const opDescriptor>(verbs, &d));
    if (!leaf) return std::unexpected(leaf.error());
    ChildGroup(subtree, d.Group).AddCommand(std::move(*leaf));
  }
  for (const auto& deny : denyDescriptors(*file)) ChildGroup(subtree, deny.Group).AddCommand(buildDenyLeaf(rt, deny));
  for (const auto& a : mounted) {
    auto leaf = buildActionLeaf(rt, a);
    if (!leaf) return std::unexpected(leaf.error());
    leaf->SetName(a->MountVerb);
    ChildGroup(subtree, a->MountResource).AddCommand(std::move(*leaf));
  }
  auto group = buildActionGroup(rt, named);
  if (!group) return std::unexpected(group.error());
  if (*group) subtree.AddCommand(std::move(**group));
  auto surface = [file, base = BaseURLText(*rt), verbs, actions] {
    std::vector<ActionInfo> infos;
    for (const auto& a : *actions) infos.push_back(ActionInfoOf(*a));
    return buildSurface(*file, base, *verbs, std::move(infos));
  };
  subtree.AddCommand(buildDescribeLeaf(rt, *file, surface));
  return BuiltTree{std::move(subtree), surface};
}

}  // namespace

Result<Built> BuildWithSurface(const Config& config) {
  auto built = BuildTree(config, config.Spec);
  if (!built) return std::unexpected(built.error());
  return Built{std::move(built->command), built->surface()};
}

Result<cli::Command> Build(const Config& config) {
  auto built = BuildTree(config, config.Spec);
  if (!built) return std::unexpected(built.error());
  return std::move(built->command);
}

namespace {

Status MountWith(cli::Command* root, const Config& config, std::string spec) {
  if (!root) return Fail("specverb: Mount root is nil");
  auto subtree = BuildTree(config, std::move(spec));
  if (!subtree) return std::unexpected(subtree.error());
  const auto& path = config.Trelkfile->Group;
  cli::Command* at = root;
  for (size_t i = 1; i + 1 < path.size(); ++i) at = &ChildGroup(*at, path[i]);
  at->AddCommand(std::move(subtree->command));
  return {};
}

}  // namespace

Status Mount(cli::Command* root, const Config& config) { return MountWith(root, config, config.Spec); }

Status Mount(cli::Command* root, Config&& config) {
  std::string spec = std::move(config.Spec);
  return MountWith(root, config, std::move(spec));
}

}  // namespace ostrel::engine
