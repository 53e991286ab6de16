#include "openapi/spec.h"

#include <algorithm>
#include <cctype>

#include "base/quote.h"
#include "json/encode.h"
#include "openapi/document_builder.h"
#include "openapi/dom.h"
#include "openapi/specverb.h"
#include "openapi/swagger2.h"
#include "openapi/yaml_to_json.h"

namespace ostrel::openapi {

namespace {



// A version member counts only when it is text; anything else makes the probe
// undecodable, like a typed decoder refusing a number for a string field.
struct VersionMembers {
  std::string swagger;
  std::string openapi;
};

std::optional<VersionMembers> Probe(const dom::Node& doc) {
  if (!doc.is_object()) return std::nullopt;
  VersionMembers out;
  for (auto [key, field] : {std::pair{"swagger", &out.swagger}, std::pair{"openapi", &out.openapi}}) {
    const dom::Node* v = doc.Find(key);
    if (v == nullptr || v->is_null()) continue;
    if (!v->is_string()) return std::nullopt;
    *field = v->as_string();
  }
  return out;
}

bool IsSwagger2(std::string_view version) { return version.starts_with("2."); }

// 2 or 3 as the JSON probe reads it; 0 when it decides nothing.
int ProbeVersion(const dom::Node& doc) {
  auto p = Probe(doc);
  if (!p) return 0;
  if (IsSwagger2(p->swagger)) return 2;
  if (p->openapi.starts_with("3.")) return 3;
  return 0;
}

// What the loader's view of a tree says: an object whose `openapi` text
// begins "3.".
bool DeclaresOpenAPI3(const dom::Node& doc) {
  const dom::Node* v = doc.Find("openapi");
  return v != nullptr && v->is_string() && v->as_string().starts_with("3.");
}

std::unexpected<Error> Unrecognized() {
  return Fail(Specverb("unrecognized spec version (want swagger 2.x or openapi 3.x)"));
}

// The OpenAPI 3 loader: JSON first, YAML when the bytes are not JSON.
Result<std::shared_ptr<const Document>> LoadOpenAPI3(std::string_view raw) {
  auto parsed = dom::Parse(raw);
  if (!parsed) {
    auto yaml = YamlToJson(raw);
    if (!yaml) return FailPrefix("yaml: ", yaml.error());
    return BuildDocument(dom::FromValue(*yaml));
  }
  return BuildDocument(std::move(*parsed));
}

Result<spec> OpenAPI3FromDocument(Result<std::shared_ptr<const Document>> doc);
Result<spec> Swagger2FromTree(Result<dom::Tree> parsed);
Status CheckSwagger2Document(const dom::Node& root);
Result<spec> SpecFromUpgraded(const json::Value& upgraded);

Result<spec> IndexOrNoPaths(std::shared_ptr<const Document> doc) {
  if (doc->paths.empty()) return Fail(Specverb("spec has no paths"));
  return newSpec(std::move(doc));
}

}  // namespace

Result<int> detectSpecVersion(std::string_view raw) {
  if (auto parsed = dom::Parse(raw)) {
    if (int version = ProbeVersion(parsed->root())) return version;
  }
  SniffResult sniff = sniffOpenAPI3(raw);
  if (sniff.loaded && sniff.is_v3) return 3;
  return Unrecognized();
}

SniffResult sniffOpenAPI3(std::string_view raw) {
  auto doc = LoadOpenAPI3(raw);
  if (!doc || *doc == nullptr) return {};
  return {(*doc)->openapi.starts_with("3."), true};
}

Result<spec> parseSwagger(std::string_view raw) { return ParseSwaggerKeeping(std::string(raw)); }

// Decodes the bytes once and hands the tree on: a large description costs one
// parse, not one per step of detection. The outcome is the same as detecting
// the version and then loading from the bytes.
Result<spec> ParseSwaggerKeeping(std::string raw) {
  auto parsed = dom::ParseKeeping(raw);
  if (parsed) {
    const int version = JsonTreeVersion(parsed->root());
    return LoadJsonTree(std::move(*parsed), version);
  }
  return ParseYaml(raw);
}

int JsonTreeVersion(const dom::Node& root) {
  const int version = ProbeVersion(root);
  if (version != 0) return version;
  // Where the probe decides nothing, the loader reads this same tree.
  return DeclaresOpenAPI3(root) ? 3 : 0;
}

Result<spec> LoadJsonTree(dom::Tree tree, int version) {
  if (version == 2) return Swagger2FromTree(std::move(tree));
  if (version == 3) return OpenAPI3FromDocument(BuildDocument(std::move(tree)));
  return Unrecognized();
}

Result<spec> ParseYaml(std::string_view raw) {
  auto yaml = YamlToJson(raw);
  if (!yaml) {
    // A document that reads as YAML but unfolds past a bound is refused as
    // such, not taken for text of no known version.
    if (IsYamlLimit(yaml.error())) return FailPrefix(Specverb("yaml: "), yaml.error());
    return Unrecognized();
  }
  dom::Tree tree = dom::FromValue(*yaml);
  if (!DeclaresOpenAPI3(tree.root())) return Unrecognized();
  return OpenAPI3FromDocument(BuildDocument(std::move(tree)));
}

Result<spec> parseOpenAPI3(std::string_view raw) { return OpenAPI3FromDocument(LoadOpenAPI3(raw)); }

Result<spec> parseSwagger2(std::string_view raw) { return Swagger2FromTree(dom::Parse(raw)); }

std::optional<std::string> UpgradedSwagger2Text(std::string_view raw) {
  auto parsed = dom::Parse(raw);
  if (!parsed || ProbeVersion(parsed->root()) != 2 || !CheckSwagger2Document(parsed->root())) return std::nullopt;
  auto converted = ConvertSwagger2(parsed->root());
  if (!converted || !SpecFromUpgraded(*converted)) return std::nullopt;
  auto text = json::Encode(*converted);
  if (!text) return std::nullopt;
  return std::move(*text);
}

namespace {

Result<spec> OpenAPI3FromDocument(Result<std::shared_ptr<const Document>> doc) {
  if (!doc) return FailPrefix(Specverb("parse openapi 3.x: "), doc.error());
  return IndexOrNoPaths(std::move(*doc));
}

// The document is upgraded as it is read: here it is checked and indexed,
// with every refusal the whole upgrade would give.
Result<spec> Swagger2FromTree(Result<dom::Tree> parsed) {
  if (!parsed) return FailPrefix(Specverb("parse swagger json: "), parsed.error());
  if (auto ok = CheckSwagger2Document(parsed->root()); !ok) return std::unexpected(ok.error());
  auto doc = IndexDocument(Swagger2Source(std::move(*parsed)));
  if (!doc) return FailPrefix(Specverb("upgrade swagger 2.0 to openapi 3.x: "), doc.error());
  return IndexOrNoPaths(std::move(*doc));
}

// The checks of a decoded 2.0 document, those of its upgrade included.
Status CheckSwagger2Document(const dom::Node& root) {
  if (!root.is_object()) return Fail(Specverb("parse swagger json: document is not an object"));
  const dom::Node* version = root.Find("swagger");
  if (version != nullptr && !version->is_null() && !version->is_string()) {
    return Fail(Specverb("parse swagger json: member \"swagger\" is not a string"));
  }
  std::string_view swagger = version != nullptr ? version->as_string() : std::string_view();
  if (!IsSwagger2(swagger)) return Fail(Specverb("expected swagger 2.0, got ") + Quote(swagger));

  const dom::Node* paths = root.Find("paths");
  if (paths == nullptr || paths->members().empty()) return Fail(Specverb("spec has no paths"));
  if (auto ok = CheckSwagger2(root); !ok) {
    return FailPrefix(Specverb("upgrade swagger 2.0 to openapi 3.x: "), ok.error());
  }
  return {};
}

Result<spec> SpecFromUpgraded(const json::Value& upgraded) {
  auto doc = BuildDocument(dom::FromValue(upgraded));
  if (!doc) return FailPrefix(Specverb("upgrade swagger 2.0 to openapi 3.x: "), doc.error());
  return IndexOrNoPaths(std::move(*doc));
}

}  // namespace

namespace {

// The methods in upper case, as the index names them: views of these.
std::string_view UpperMethod(std::string_view method) {
  static constexpr std::pair<std::string_view, std::string_view> kUpper[] = {
      {"connect", "CONNECT"}, {"delete", "DELETE"}, {"get", "GET"},     {"head", "HEAD"},   {"options", "OPTIONS"},
      {"patch", "PATCH"},     {"post", "POST"},     {"put", "PUT"},     {"trace", "TRACE"},
  };
  for (auto [lower, upper] : kUpper) {
    if (lower == method) return upper;
  }
  return {};
}

}  // namespace

const SortedMap<operation>& MethodMap::Read() const {
  if (!read_ && item_ != nullptr) {
    read_ = true;
    const Operations& all = item_->Operations();
    ops_.reserve(all.size());
    for (const auto& [method, op] : all) {
      ops_.append(method, operation{op.operation_id, UpperMethod(method), path_, item_, &op});
    }
  }
  return ops_;
}

spec newSpec(std::shared_ptr<const Document> doc) {
  spec s;
  // The document keeps the paths in byte order already.
  s.ops.reserve(doc->paths.size());
  for (const auto& [path, item] : doc->paths) {
    MethodMap& byMethod = s.ops.append(path, {});
    byMethod.path_ = path;
    byMethod.item_ = &item;
  }
  s.doc = std::move(doc);
  return s;
}

Result<FoundOp> findOp(const spec& s, std::string_view operationID) {
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      if (op.operationID == operationID) return FoundOp{std::string(op.method), std::string(op.path), &op};
    }
  }
  return Fail(Specverb("operationId ") + Quote(operationID) + " not found in spec (fail-closed)");
}

}  // namespace ostrel::openapi
