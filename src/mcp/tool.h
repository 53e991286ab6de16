// A tool as the server lists it and the result of one call, in the shapes of
// the protocol's tools/list and tools/call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace ostrel::mcp {

struct Tool {
  std::string name;         // within 64 characters of [A-Za-z0-9_-]
  std::string title;        // for people; may be empty
  std::string description;  // for the model
  json::Object input_schema;  // a JSON Schema of type "object"
  json::Object annotations;  // readOnlyHint, destructiveHint, ...; may be empty
  // A property that stands in for several others (the whole request body
  // for its members): when it is given, the required properties listed in
  // `stands_in_for` may be left out. Empty for none.
  std::string whole_body;
  std::vector<std::string> stands_in_for;
};

struct ToolResult {
  std::string text;  // the one text content item
  // Shown as structuredContent; the protocol wants an object there, so any
  // other value is wrapped as {"result": value}.
  std::optional<json::Value> structured;
  bool is_error = false;
  // The result's `_meta`; may be empty.
  json::Object meta;
};

json::Value ToJson(const Tool& tool);
json::Value ToJson(const ToolResult& result);

}  // namespace ostrel::mcp
