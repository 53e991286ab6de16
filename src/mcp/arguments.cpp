/*
 * Checks a call in two passes: the schema's required names against the arguments, then each
 * argument against the schema's properties. CheckValue compares types and calls itself for the
 * items of an array. The first failure ends the check, so a missing property is reported before an
 * unknown or mistyped one. Values are only inspected, never converted.
 */
#include "mcp/arguments.h"

#include <algorithm>
#include <cmath>

#include "base/quote.h"

namespace ostrel::mcp {

namespace {

// The JSON Schema name of a value's type; "integer" for a whole number.
std::string_view TypeOf(const json::Value& v) {
  // Judged by value, not spelling: 3.0 is an "integer", 3.5 a "number".
  if (v.is_number()) return std::trunc(v.as_number()) == v.as_number() ? "integer" : "number";
  return json::KindName(v.kind());
}

bool Matches(std::string_view want, const json::Value& v) {
  std::string_view got = TypeOf(v);
  // Only whole numbers are widened: 3 passes for "number" and "string", but 3.5 is refused where a
  // string is wanted.
  return got == want || (want == "number" && got == "integer") || (want == "string" && got == "integer");
}

std::string_view SchemaType(const json::Object& schema) {
  const json::Value* type = schema.Find("type");
  return type && type->is_string() ? std::string_view(type->as_string()) : std::string_view();
}

Status CheckValue(const std::string& where, const json::Object& schema, const json::Value& value) {
  std::string_view want = SchemaType(schema);
  // A schema whose type is absent, or is not a single string, accepts any value.
  if (want.empty()) return {};
  if (!Matches(want, value)) {
    return Fail("property " + Quote(where) + ": expected " + std::string(want) + ", got " + std::string(TypeOf(value)));
  }
  // Only arrays are looked into; the members of a nested object are not checked.
  if (want != "array") return {};
  const json::Value* items = schema.Find("items");
  if (!items || !items->is_object()) return {};
  const json::Array& list = value.as_array();
  for (size_t i = 0; i < list.size(); ++i) {
    // The index joins the name, so a failure deep inside points at its element, such as
    // "rows[1][0]".
    if (auto ok = CheckValue(where + "[" + std::to_string(i) + "]", items->as_object(), list[i]); !ok) return ok;
  }
  return {};
}

}  // namespace

Status CheckArguments(const Tool& tool, const json::Object& arguments) {
  // Stands in for absent properties, which makes every argument unknown. It is static because
  // `properties` below is a reference.
  static const json::Object kNone;
  const json::Object& schema = tool.input_schema;
  const json::Value* props = schema.Find("properties");
  const json::Object& properties = props && props->is_object() ? props->as_object() : kNone;
  const bool wholeBody = !tool.whole_body.empty() && arguments.Find(tool.whole_body);
  auto inWholeBody = [&](const std::string& name) {
    return std::find(tool.stands_in_for.begin(), tool.stands_in_for.end(), name) != tool.stands_in_for.end();
  };
  if (const json::Value* required = schema.Find("required"); required && required->is_array()) {
    for (const json::Value& name : required->as_array()) {
      if (!name.is_string() || arguments.Find(name.as_string())) continue;
      // The exemption covers only names in stands_in_for; other required properties are still
      // demanded beside a whole body.
      if (wholeBody && inWholeBody(name.as_string())) continue;
      std::string missing = "missing required property " + Quote(name.as_string());
      if (!tool.whole_body.empty() && inWholeBody(name.as_string())) {
        missing += " (or give the whole body as " + Quote(tool.whole_body) + ")";
      }
      return Fail(missing);
    }
  }
  for (const auto& [name, value] : arguments) {
    const json::Value* property = properties.Find(name);
    if (!property) return Fail("unknown property " + Quote(name));
    if (property->is_object()) {
      if (auto ok = CheckValue(name, property->as_object(), value); !ok) return ok;
    }
  }
  return {};
}

}  // namespace ostrel::mcp
