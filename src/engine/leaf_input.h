// The edge between a leaf's command line and its request: the invocation
// read once into the request's input (path values, query, body, form), so
// that the assembly after it knows nothing of the command line.
#pragma once

#include <string>

#include "cli/invocation.h"
#include "engine/descriptor.h"
#include "engine/field_flag.h"
#include "engine/target.h"
#include "json/value.h"

namespace ostrel::engine {

// The text form of a set flag, for a query string, a form field or the
// argument gate.
std::string stringifyFlag(const cli::Invocation& inv, const fieldFlag& flag);

// The typed JSON value of a set body flag.
json::Value flagValue(const cli::Invocation& inv, const fieldFlag& flag);

// The positional arguments as path values, the set query flags (in flag
// order), the set body flags with --body-file and the required ones, and,
// when the leaf takes a form, its set form fields.
RequestInput LeafRequestInput(const opDescriptor& d, const cli::Invocation& inv);

}  // namespace ostrel::engine
