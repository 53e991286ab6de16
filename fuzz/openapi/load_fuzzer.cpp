// libFuzzer target for the description loader. Any bytes, JSON or YAML, must
// load or fail with an error: never a crash, a hang or a sanitizer report.
// What loads is then read whole the way mounting reads it, one operation at a
// time: every path item's and operation's parameters and request body, with
// their references resolved (cycles included), the inputs mounting derives
// from them, and grant resolution over the index. Reading is lazy, so the
// same inputs must come out whatever order they are read in, and a Swagger
// 2.0 description upgraded piece by piece must read as its whole upgrade.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resolve.h"
#include "engine/wildcard.h"
#include "openapi/params.h"
#include "openapi/reading.h"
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
  for (const auto& [name, prop] : s->properties) n += Walk(prop.value, depth + 1);
  if (s->items) n += Walk(s->items->value, depth + 1);
  return n;
}

size_t WalkParameters(const std::vector<openapi::ParameterRef>& parameters) {
  size_t n = 0;
  for (const auto& p : parameters) {
    if (p.value != nullptr && p.value->schema) n += Walk(p.value->schema->value, 0);
  }
  return n;
}

// Every input of every operation, through the interface mounting uses.
void Exercise(const openapi::spec& s) {
  size_t seen = 0;
  for (const auto& [path, byMethod] : s.ops) {
    seen += openapi::pathParamsInOrder(path).size();
    for (const auto& [method, op] : byMethod) {
      Check(op.path == path, "operation path differs from its key");
      Check(op.item != nullptr && op.op != nullptr, "an indexed operation without its objects");
      seen += WalkParameters(op.item->Parameters()) + WalkParameters(op.op->Parameters());
      if (const auto& body = op.op->RequestBody(); body && body->value != nullptr) {
        for (const auto& [type, media] : body->value->content) {
          if (media.schema) seen += Walk(media.schema->value, 0);
        }
      }
      seen += Walk(openapi::bodySchema(s, op), 0);
      for (const auto& p : openapi::queryParamsOf(op)) Check(openapi::IsScalarType(p.Type), "query type not scalar");
      for (const auto& p : openapi::formParamsOf(op)) {
        Check(p.Type == "file" || openapi::IsScalarType(p.Type), "form type unexpected");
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
  if (!s) {
    Check(s.error().Text().starts_with("specverb: "), "error without the layer prefix");
  } else {
    Check(!s->ops.empty(), "a loaded description without paths");
    Exercise(*s);
    const auto forward = openapi::testing::EveryInput(*s, false);
    auto again = openapi::parseSwagger(bytes);
    Check(again.has_value(), "a description loads once but not twice");
    Check(openapi::testing::EveryInput(*again, true) == forward, "what is read depends on the order of reading");
    if (auto upgraded = openapi::UpgradedSwagger2Text(bytes)) {
      auto whole = openapi::parseSwagger(*upgraded);
      Check(whole.has_value(), "an upgraded description does not load");
      Check(openapi::testing::EveryInput(*whole, false) == forward,
            "the piecewise upgrade reads otherwise than the whole one");
    }
  }
  if (!bytes.empty() && bytes.front() == '{') {
    auto two = openapi::parseSwagger2(bytes);
    if (two) Exercise(*two);
  }
  return 0;
}
