#include "mcp/tool.h"

namespace ostrel::mcp {

json::Value ToJson(const Tool& tool) {
  json::Object out;
  out.Set("name", tool.name);
  if (!tool.title.empty()) out.Set("title", tool.title);
  out.Set("description", tool.description);
  out.Set("inputSchema", tool.input_schema);
  if (!tool.annotations.empty()) out.Set("annotations", tool.annotations);
  return out;
}

json::Value ToJson(const ToolResult& result) {
  json::Object text;
  text.Set("type", "text");
  text.Set("text", result.text);
  json::Object out;
  out.Set("content", json::Array{json::Value(std::move(text))});
  if (result.structured) {
    if (result.structured->is_object()) {
      out.Set("structuredContent", *result.structured);
    } else {
      json::Object wrapped;
      wrapped.Set("result", *result.structured);
      out.Set("structuredContent", std::move(wrapped));
    }
  }
  out.Set("isError", result.is_error);
  if (!result.meta.empty()) out.Set("_meta", result.meta);
  return out;
}

}  // namespace ostrel::mcp
