/*
 * Turns an operation's inputs into fieldFlag records, and those records into command-line flag
 * specs. Query and form parameters are copied across as they are, while each body property passes
 * through fieldFlagFor, which drops shapes a flag cannot carry. The records hold plain pointers
 * into the API description, so that description must outlive them.
 */
#include "engine/flags.h"

#include <algorithm>
#include <set>

#include "openapi/params.h"
#include "render/formats.h"

namespace ostrel::engine {

namespace {

fieldFlag FromParam(const openapi::param& p) {
  // Filled by position, so the order must follow fieldFlag's members. Items stays empty, which
  // makes KindOf treat an array parameter as a list of strings.
  return {p.Name, p.Type, "", p.Required, p.Description, p.secret, p.schema};
}

cli::FlagKind KindOf(const fieldFlag& f) {
  if (f.Type == "number") return cli::FlagKind::kFloat;
  if (f.Type == "integer") return cli::FlagKind::kInt;
  if (f.Type == "boolean") return cli::FlagKind::kBool;
  if (f.Type == "array") {
    if (f.Items == "number") return cli::FlagKind::kFloatList;
    if (f.Items == "integer") return cli::FlagKind::kIntList;
    return cli::FlagKind::kStringList;
  }
  // Strings, files and unknown types are all taken as text.
  return cli::FlagKind::kString;
}

}  // namespace

std::optional<fieldFlag> fieldFlagFor(const std::string& name, const openapi::SchemaRef& property, bool required) {
  if (!property.value) return std::nullopt;
  const openapi::Schema& schema = *property.value;
  std::string type(openapi::SchemaType(schema));
  fieldFlag flag{name, type, "", required, schema.description, openapi::IsSecretSchema(schema), &schema};
  if (openapi::IsScalarType(type)) return flag;
  if (type != "array" || !schema.items || !schema.items->value) return std::nullopt;
  const openapi::Schema& items = *schema.items->value;
  std::string itemType(openapi::SchemaType(items));
  if (openapi::IsScalarType(itemType)) {
    flag.Items = itemType;
  } else if (items.types.empty()) {
    // Items that declare no type are read as strings; a declared type that is not scalar, such as
    // object, gives no flag.
    flag.Items = "string";
  } else {
    return std::nullopt;
  }
  return flag;
}

std::vector<fieldFlag> bodyFlagsFrom(const openapi::Schema* schema) {
  std::vector<fieldFlag> flags;
  if (!schema) return flags;
  // A required name without a matching property yields no flag, and a property that cannot become
  // a flag is skipped even when required.
  std::set<std::string, std::less<>> required(schema->required.begin(), schema->required.end());
  // Properties are kept sorted by name in byte order.
  for (const auto& [name, property] : schema->properties) {
    if (auto flag = fieldFlagFor(name, property, required.contains(name))) flags.push_back(std::move(*flag));
  }
  return flags;
}

std::vector<fieldFlag> queryFlagsFrom(const openapi::operation& op) {
  std::vector<fieldFlag> flags;
  for (const auto& p : openapi::queryParamsOf(op)) flags.push_back(FromParam(p));
  return flags;
}

std::vector<fieldFlag> formFlagsFrom(const openapi::operation& op) {
  std::vector<fieldFlag> flags;
  for (const auto& p : openapi::formParamsOf(op)) flags.push_back(FromParam(p));
  return flags;
}

std::vector<cli::FlagSpec> fieldFlagsToCLI(const std::vector<fieldFlag>& flags) {
  std::vector<cli::FlagSpec> out;
  out.reserve(flags.size());
  for (const auto& f : flags) out.push_back({f.Name, KindOf(f), f.Desc});
  return out;
}

cli::FlagSpec OutputFlag() {
  // The usage text is written by hand but the choices come from the renderer's list, so a new
  // format needs the text changed too.
  return {"output", cli::FlagKind::kString, "output format: yaml | yaml-stream | json | text | table",
          std::vector<std::string>(render::kValidOutputs.begin(), render::kValidOutputs.end())};
}

}  // namespace ostrel::engine
