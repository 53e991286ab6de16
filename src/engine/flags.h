// Flags derived from an operation's inputs: scalar query parameters, flat
// top-level body properties and form fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/flag.h"
#include "engine/field_flag.h"
#include "openapi/document.h"
#include "openapi/spec.h"

namespace ostrel::engine {

// Top-level properties of the JSON body schema, sorted by name in byte order.
std::vector<fieldFlag> bodyFlagsFrom(const openapi::Schema* schema);
// A flag for one property, when it is a scalar or an array of scalars.
std::optional<fieldFlag> fieldFlagFor(const std::string& name, const openapi::SchemaRef& property, bool required);
std::vector<fieldFlag> queryFlagsFrom(const openapi::operation& op);
std::vector<fieldFlag> formFlagsFrom(const openapi::operation& op);

// The command-line flag of each field flag, same order: name, kind by type,
// usage = description; nothing else.
std::vector<cli::FlagSpec> fieldFlagsToCLI(const std::vector<fieldFlag>& flags);

// The --output flag of leaves and action leaves, with the five formats as its
// completion choices.
cli::FlagSpec OutputFlag();

}  // namespace ostrel::engine
