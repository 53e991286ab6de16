/*
 * Reads an operation's inputs out of the loaded document, either as flat param records or as
 * pointers into the document itself. The JSON body and form fields both start from ContentSchema
 * and differ in the media types they pass to it. Query parameters and form properties are then
 * narrowed to types a flat value can carry, and references that did not resolve are skipped
 * without an error. Names and descriptions are copied, but schema pointers are not owned, so the
 * document must outlive the results.
 */
#include "openapi/params.h"

#include <algorithm>
#include <set>

namespace ostrel::openapi {

namespace {

// The schema under the first of `types` present in the operation's request
// body whose schema resolved.
const Schema* ContentSchema(const operation& op, auto types) {
  if (op.op == nullptr) return nullptr;
  const auto& body = op.op->RequestBody();
  if (!body || body->value == nullptr) return nullptr;
  const Content& content = body->value->content;
  for (std::string_view type : types) {
    const MediaType* media = FindMediaType(content, type);
    if (media != nullptr && media->schema && media->schema->value != nullptr) return media->schema->value;
  }
  return nullptr;
}

void AppendQueryParams(const std::vector<ParameterRef>& refs, std::vector<param>& out) {
  for (const auto& ref : refs) {
    const Parameter* p = ref.value;
    if (p == nullptr) continue;
    std::string type;
    const Schema* schema = p->schema ? p->schema->value : nullptr;
    // No schema at all counts as a string, while a schema whose reference did not resolve leaves
    // the type empty, so the scalar test below drops the parameter.
    if (!p->schema) {
      type = "string";
    } else if (schema != nullptr) {
      type = SchemaType(*schema);
    }
    if (p->in != "query" || !IsScalarType(type)) continue;
    out.push_back(param{p->name, p->required, std::move(type), p->description, false, schema});
  }
}

}  // namespace

bool IsScalarType(std::string_view type) {
  return type == "string" || type == "number" || type == "integer" || type == "boolean";
}

const Schema* bodySchema(const spec&, const operation& op) { return ContentSchema(op, jsonMediaTypes); }

std::vector<param> queryParamsOf(const operation& op) {
  std::vector<param> out;
  if (op.item != nullptr) AppendQueryParams(op.item->Parameters(), out);
  if (op.op != nullptr) AppendQueryParams(op.op->Parameters(), out);
  return out;
}

std::vector<param> formParamsOf(const operation& op) {
  std::vector<param> out;
  const Schema* schema = ContentSchema(op, formMediaTypes);
  if (schema == nullptr) return out;
  // The set holds views of the schema's own strings, which stay put for the whole loop.
  std::set<std::string_view> required(schema->required.begin(), schema->required.end());
  // Properties are kept in byte order already.
  for (const auto& [name, property] : schema->properties) {
    if (auto p = formParam(name, &property, required.contains(name))) out.push_back(std::move(*p));
  }
  return out;
}

std::optional<param> formParam(const std::string& name, const SchemaRef* property, bool required) {
  if (property == nullptr || property->value == nullptr) return std::nullopt;
  const Schema& schema = *property->value;
  // Tested before the type, since a binary field declared as a string would otherwise pass as an
  // ordinary scalar. Such a field is not marked secret, even when writeOnly.
  if (schema.format == "binary") return param{name, required, "file", schema.description, false, &schema};
  std::string_view type = SchemaType(schema);
  if (!IsScalarType(type)) return std::nullopt;
  return param{name, required, std::string(type), schema.description, IsSecretSchema(schema), &schema};
}

const Parameter* pathParam(const operation& op, std::string_view name) {
  // The operation's own declaration overrides its path item's.
  for (const auto* refs : {op.op ? &op.op->Parameters() : nullptr, op.item ? &op.item->Parameters() : nullptr}) {
    if (refs == nullptr) continue;
    for (const auto& ref : *refs) {
      if (ref.value != nullptr && ref.value->in == "path" && ref.value->name == name) return ref.value;
    }
  }
  return nullptr;
}

// Equivalent to every match of \{([^}]+)\} left to right; scanned by hand
// because std::regex recurses once per character and a long template could
// exhaust the stack.
std::vector<std::string> pathParamsInOrder(std::string_view path) {
  std::vector<std::string> names;
  for (size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open)) {
    size_t close = path.find('}', open + 1);
    // With no closing brace after this point, no later opening brace can match either.
    if (close == std::string_view::npos) break;
    // Empty braces name nothing: in "/{}/{id}" the scan steps past the first brace and yields only
    // "id".
    if (close == open + 1) {
      ++open;
      continue;
    }
    names.emplace_back(path.substr(open + 1, close - open - 1));
    // For "/a/{id}/b/{n}", open is 3 and close is 6, giving "id"; the search resumes at 7 and
    // finds "n". Repeated names are kept.
    open = close + 1;
  }
  return names;
}

}  // namespace ostrel::openapi
