// Expanding `*` grants (`can get *`) into one grant per resource that the
// verb's convention resolves in the API description.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi/spec.h"
#include "engine/resolve.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

// The identity of a grant for expansion: polarity, verb and resource.
struct placement {
  bool deny = false;
  std::string verb;
  std::string resource;
  auto operator<=>(const placement&) const = default;
};

// A copy of the policy with every wildcard grant replaced, in place, by its
// expansions; names already placed with the same polarity are skipped. The
// policy itself is returned unchanged when it holds no wildcard.
Result<policy::Trelkfile> expandWildcards(const openapi::spec& s, const policy::Trelkfile& file);
// The sorted names for which a plain grant of `verb` resolves.
Result<std::vector<std::string>> wildcardResources(const openapi::spec& s, std::string_view verb);
std::optional<std::string> resourceNameFromPath(std::string_view path, resolveShape shape);

}  // namespace ostrel::engine
