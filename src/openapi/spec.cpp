#include "openapi/spec.h"

#include <algorithm>
#include <cctype>

#include "base/quote.h"
#include "json/parse.h"
#include "openapi/document_builder.h"
#include "openapi/swagger2.h"
#include "openapi/yaml_to_json.h"

namespace ostrel::openapi {

namespace {

constexpr std::string_view kPrefix = "specverb: ";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A version member counts only when it is text; anything else makes the probe
// undecodable, like a typed decoder refusing a number for a string field.
struct probe {
  std::string swagger;
  std::string openapi;
};

std::optional<probe> Probe(std::string_view raw) {
  auto parsed = json::Parse(raw);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  probe out;
  for (auto [key, field] : {std::pair{"swagger", &out.swagger}, std::pair{"openapi", &out.openapi}}) {
    const json::Value* v = parsed->Find(key);
    if (v == nullptr || v->is_null()) continue;
    if (!v->is_string()) return std::nullopt;
    *field = v->as_string();
  }
  return out;
}

bool IsSwagger2(std::string_view version) { return version.size() >= 2 && StartsWith(version, "2."); }

// The OpenAPI 3 loader: JSON first, YAML when the bytes are not JSON.
Result<std::shared_ptr<const Document>> LoadOpenAPI3(std::string_view raw) {
  auto parsed = json::Parse(raw);
  if (!parsed) {
    auto yaml = YamlToJson(raw);
    if (!yaml) return FailPrefix("yaml: ", yaml.error());
    parsed = std::move(yaml);
  }
  return BuildDocument(std::move(*parsed));
}

Result<spec> IndexOrNoPaths(std::shared_ptr<const Document> doc) {
  if (doc->Paths.empty()) return Fail(std::string(kPrefix) + "spec has no paths");
  return newSpec(std::move(doc));
}

}  // namespace

Result<int> detectSpecVersion(std::string_view raw) {
  if (auto p = Probe(raw)) {
    if (IsSwagger2(p->swagger)) return 2;
    if (StartsWith(p->openapi, "3.")) return 3;
  }
  sniffResult sniff = sniffOpenAPI3(raw);
  if (sniff.loaded && sniff.isV3) return 3;
  return Fail(std::string(kPrefix) + "unrecognized spec version (want swagger 2.x or openapi 3.x)");
}

sniffResult sniffOpenAPI3(std::string_view raw) {
  auto doc = LoadOpenAPI3(raw);
  if (!doc || *doc == nullptr) return {};
  return {StartsWith((*doc)->OpenAPI, "3."), true};
}

Result<spec> parseSwagger(std::string_view raw) {
  auto version = detectSpecVersion(raw);
  if (!version) return std::unexpected(version.error());
  return *version == 3 ? parseOpenAPI3(raw) : parseSwagger2(raw);
}

Result<spec> parseOpenAPI3(std::string_view raw) {
  auto doc = LoadOpenAPI3(raw);
  if (!doc) return FailPrefix(std::string(kPrefix) + "parse openapi 3.x: ", doc.error());
  return IndexOrNoPaths(std::move(*doc));
}

Result<spec> parseSwagger2(std::string_view raw) {
  auto parsed = json::Parse(raw);
  if (parsed && !parsed->is_object()) parsed = std::unexpected(Error::New("document is not an object"));
  if (parsed) {
    const json::Value* version = parsed->Find("swagger");
    if (version != nullptr && !version->is_null() && !version->is_string()) {
      parsed = std::unexpected(Error::New("member \"swagger\" is not a string"));
    }
  }
  if (!parsed) return FailPrefix(std::string(kPrefix) + "parse swagger json: ", parsed.error());

  const json::Value* version = parsed->Find("swagger");
  std::string swagger = version != nullptr && version->is_string() ? version->as_string() : "";
  if (!IsSwagger2(swagger)) return Fail(std::string(kPrefix) + "expected swagger 2.0, got " + Quote(swagger));

  const json::Value* paths = parsed->Find("paths");
  if (paths == nullptr || !paths->is_object() || paths->as_object().empty()) {
    return Fail(std::string(kPrefix) + "spec has no paths");
  }
  auto converted = ConvertSwagger2(*parsed);
  if (!converted) return FailPrefix(std::string(kPrefix) + "upgrade swagger 2.0 to openapi 3.x: ", converted.error());
  auto doc = BuildDocument(std::move(*converted));
  if (!doc) return FailPrefix(std::string(kPrefix) + "upgrade swagger 2.0 to openapi 3.x: ", doc.error());
  return IndexOrNoPaths(std::move(*doc));
}

spec newSpec(std::shared_ptr<const Document> doc) {
  spec s;
  for (const auto& [path, item] : doc->Paths) {
    auto& byMethod = s.ops[path];
    for (const auto& [method, op] : item.Operations) {
      std::string upper = method;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      byMethod[method] = operation{op.OperationID, std::move(upper), path, &item, &op};
    }
  }
  s.doc = std::move(doc);
  return s;
}

Result<foundOp> findOp(const spec& s, std::string_view operationID) {
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      if (op.operationID == operationID) return foundOp{op.method, op.path, &op};
    }
  }
  return Fail(std::string(kPrefix) + "operationId " + Quote(operationID) + " not found in spec (fail-closed)");
}

}  // namespace ostrel::openapi
