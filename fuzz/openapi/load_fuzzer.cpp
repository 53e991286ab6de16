// libFuzzer target for the description loader. Any bytes, JSON or YAML, must
// load or fail with an error: never a crash, a hang or a sanitizer report.
// What loads is then read the way mounting reads it, so the resolved
// references (cycles included) are walked too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/resolve.h"
#include "engine/wildcard.h"
#include "openapi/params.h"
#include "openapi/spec.h"

namespace {

using namespace ostrel;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Bounded walk: recursive schemas are cycles of pointers.
size_t Walk(const openapi::Schema* s, int depth) {
  if (s == nullptr || depth > 8) return 0;
  size_t n = 1 + openapi::SchemaType(*s).size();
  for (const auto& [name, prop] : s->Properties) n += Walk(prop.Value, depth + 1);
  if (s->Items) n += Walk(s->Items->Value, depth + 1);
  return n;
}

// What mounting reads of every operation, as text.
void Describe(const openapi::Schema* s, int depth, std::string& out) {
  if (s == nullptr || depth > 3) return;
  out += std::string(openapi::SchemaType(*s)) + "/" + s->Format + "{";
  for (const auto& [name, prop] : s->Properties) {
    out += name + ":";
    Describe(prop.Value, depth + 1, out);
  }
  if (s->Items) Describe(s->Items->Value, depth + 1, out);
  out += "}";
}

std::string Summary(const openapi::spec& s) {
  std::string out;
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      out += std::string(op.method) + " " + std::string(path) + " " + std::string(op.operationID) + "\n";
      for (const auto& p : openapi::queryParamsOf(op)) out += " q " + p.Name + ":" + p.Type;
      for (const auto& p : openapi::formParamsOf(op)) out += " f " + p.Name + ":" + p.Type;
      Describe(openapi::bodySchema(s, op), 0, out);
      out += "\n";
    }
  }
  return out;
}

void Exercise(const openapi::spec& s) {
  size_t seen = 0;
  for (const auto& [path, byMethod] : s.ops) {
    seen += openapi::pathParamsInOrder(path).size();
    for (const auto& [method, op] : byMethod) {
      Check(op.path == path, "operation path differs from its key");
      seen += Walk(openapi::bodySchema(s, op), 0);
      for (const auto& p : openapi::queryParamsOf(op)) Check(openapi::isScalarType(p.Type), "query type not scalar");
      for (const auto& p : openapi::formParamsOf(op)) {
        Check(p.Type == "file" || openapi::isScalarType(p.Type), "form type unexpected");
      }
      if (!op.operationID.empty()) {
        auto found = openapi::findOp(s, op.operationID);
        Check(found.has_value(), "findOp misses an indexed operation");
      }
    }
  }
  for (const char* verb : {"get", "list", "create", "edit", "search", "comment"}) {
    policy::Grant g;
    g.Verb = verb;
    g.Resource = "repo";
    (void)engine::resolveOp(s, g);
  }
  (void)engine::wildcardResources(s, "get");
  (void)seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto s = openapi::parseSwagger(bytes);
  if (s) {
    Check(!s->ops.empty(), "a loaded description without paths");
    Exercise(*s);
    // A Swagger 2.0 description is upgraded piece by piece as it is read;
    // the whole upgrade must read the same.
    if (auto upgraded = openapi::upgradedSwagger2Text(bytes)) {
      auto whole = openapi::parseSwagger(*upgraded);
      Check(whole.has_value(), "an upgraded description does not load");
      Check(Summary(*s) == Summary(*whole), "the piecewise upgrade reads otherwise than the whole one");
    }
  } else {
    Check(s.error().Text().starts_with("specverb: "), "error without the layer prefix");
  }
  if (!bytes.empty() && bytes.front() == '{') {
    auto two = openapi::parseSwagger2(bytes);
    if (two) Exercise(*two);
  }
  return 0;
}
