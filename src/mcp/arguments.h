// The arguments of a tool call checked against the tool's input schema, as
// far as the schemas of this server go: an object whose properties have a
// type ("string", "integer", "number", "boolean", "object", or "array" with
// typed items), some of them required, and no property the schema does not
// name. A whole number is taken where text is wanted (an issue number for a
// path parameter), as its decimal digits; a required property the tool's
// whole body stands in for may be left out when the whole body is given.
// The failure names the property, for the client's -32602 answer.
#pragma once

#include "base/error.h"
#include "json/value.h"
#include "mcp/tool.h"

namespace ostrel::mcp {

Status CheckArguments(const Tool& tool, const json::Object& arguments);

}  // namespace ostrel::mcp
