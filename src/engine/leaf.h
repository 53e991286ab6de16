// Granted leaves: one command per resolved operation, firing one request.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/error.h"
#include "cli/command.h"
#include "cli/invocation.h"
#include "engine/descriptor.h"
#include "engine/runtime.h"

namespace ostrel::engine {

// Fails when a derived flag cannot be declared (an invalid flag name).
Result<cli::Command> buildLeaf(std::shared_ptr<runtime> rt, std::shared_ptr<const opDescriptor> d);

// The request pipeline of a leaf: argument count, output name and query,
// path values, restrictions, base URL, path, query and body, then a dry run
// or the request itself.
Status LeafAction(runtime& rt, const opDescriptor& d, const Context& ctx, const cli::Invocation& inv);

}  // namespace ostrel::engine
