#include "engine/wildcard.h"

#include <algorithm>
#include <set>

#include "base/quote.h"
#include "engine/words.h"

namespace ostrel::engine {

namespace {

bool IsWildcard(const policy::Grant& g) { return g.Resource == "*"; }

}  // namespace

std::optional<std::string> resourceNameFromPath(std::string_view path, resolveShape shape) {
  auto segment = resourceSegment(path, shape);
  if (!segment) return std::nullopt;
  return Singularize(segment->segment);
}

Result<std::vector<std::string>> wildcardResources(const openapi::spec& s, std::string_view verb) {
  const verbConvention* convention = FindConvention(verb);
  if (convention == nullptr) {
    return std::unexpected(errResolve("wildcard grant: verb " + Quote(verb) +
                                      " has no built-in convention, so `*` cannot enumerate its resources; "
                                      "use a built-in verb (" +
                                      knownConventionVerbs() + ") or name the resource"));
  }
  std::set<std::string> names;
  for (const auto& [path, byMethod] : s.ops) {
    if (auto name = resourceNameFromPath(path, convention->shape)) names.insert(std::move(*name));
  }
  std::vector<std::string> resolved;
  for (const auto& name : names) {
    policy::Grant probe;
    probe.Verb = std::string(verb);
    probe.Resource = name;
    // Ambiguous and unmatched names are not errors here; they just do not
    // take part in the expansion.
    if (resolveOp(s, probe)) resolved.push_back(name);
  }
  if (resolved.empty()) {
    return std::unexpected(errResolve("wildcard grant: no resource in the spec exposes verb " + Quote(verb)));
  }
  return resolved;  // already in byte order: the set was
}

Result<policy::Trelkfile> expandWildcards(const openapi::spec& s, const policy::Trelkfile& file) {
  if (std::none_of(file.Grants.begin(), file.Grants.end(), IsWildcard)) return file;
  std::set<placement> explicitPlacements;
  for (const auto& g : file.Grants) {
    if (!IsWildcard(g)) explicitPlacements.insert({g.IsDeny(), g.Verb, g.Resource});
  }
  policy::Trelkfile out = file;
  out.Grants.clear();
  std::set<placement> produced;
  for (const auto& g : file.Grants) {
    if (!IsWildcard(g)) {
      out.Grants.push_back(g);
      continue;
    }
    auto names = wildcardResources(s, g.Verb);
    if (!names) return std::unexpected(names.error());
    for (const auto& name : *names) {
      placement at{g.IsDeny(), g.Verb, name};
      if (explicitPlacements.contains(at) || !produced.insert(at).second) continue;
      policy::Grant expanded = g;
      expanded.Resource = name;
      out.Grants.push_back(std::move(expanded));
    }
  }
  return out;
}

}  // namespace ostrel::engine
