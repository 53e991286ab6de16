// A tool as the server lists it and the result of one call, in the shapes of
// the protocol's tools/list and tools/call.
#pragma once

#include <optional>
#include <string>

#include "json/value.h"

namespace ostrel::mcp {

struct Tool {
  std::string name;         // within 64 characters of [A-Za-z0-9_-]
  std::string title;        // for people; may be empty
  std::string description;  // for the model
  json::Object input_schema;  // a JSON Schema of type "object"
  json::Object annotations;  // readOnlyHint, destructiveHint, ...; may be empty
};

struct ToolResult {
  std::string text;  // the one text content item
  // Shown as structuredContent; the protocol wants an object there, so any
  // other value is wrapped as {"result": value}.
  std::optional<json::Value> structured;
  bool is_error = false;
};

json::Value ToJson(const Tool& tool);
json::Value ToJson(const ToolResult& result);

}  // namespace ostrel::mcp
