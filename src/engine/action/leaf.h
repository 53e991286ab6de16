// Action leaves: one command per resolved action, named actions gathered
// under an `action` group, mounted ones in place of the generated leaf of the
// same verb and resource.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/action/action.h"
#include "engine/runtime.h"
#include "engine/surface.h"
#include "guard/verb.h"

namespace ostrel::engine {

// Fails when a flag cannot be declared (an input named like another).
Result<cli::Command> buildActionLeaf(std::shared_ptr<runtime> rt, std::shared_ptr<const actionDescriptor> d);
// The `action` group of the named actions; none when there are none.
Result<std::optional<cli::Command>> buildActionGroup(const std::shared_ptr<runtime>& rt,
                                                     const std::vector<std::shared_ptr<const actionDescriptor>>& named);

// Names of the inputs whose values can reach a request URL.
std::set<std::string, std::less<>> urlBoundInputs(const actionDescriptor& d);
// What the argument gate checks: the supplied URL-bound inputs by name.
guard::GateArgs actionArgsFunc(const actionDescriptor& d, const std::set<std::string, std::less<>>& urlBound,
                               const cli::Invocation& inv);

// The action as the surface reference lists it.
ActionInfo ActionInfoOf(const actionDescriptor& d);

}  // namespace ostrel::engine
