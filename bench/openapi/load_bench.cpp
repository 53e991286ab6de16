// Loading a large description: about 2 MB and a thousand operations, the
// size of a full forge API, in both dialects. Loading builds the index; the
// "ReadAll" variants then read every operation's inputs, as a policy granting
// everything would.
#include <benchmark/benchmark.h>

#include <string>

#include "openapi/params.h"
#include "openapi/spec.h"

namespace {

constexpr int kResources = 250;  // four operations each
constexpr int kSchemaFields = 34;

std::string Filler(int n) {
  return "Text that explains field " + std::to_string(n) +
         " at the length real descriptions have, with a sentence or two of detail about its meaning.";
}

std::string SchemaBody(int r, const std::string& refPrefix) {
  std::string props;
  for (int f = 0; f < kSchemaFields; ++f) {
    if (f) props += ",";
    const char* type = f % 3 == 0 ? "integer" : f % 3 == 1 ? "string" : "boolean";
    props += "\"field_" + std::to_string(f) + "\":{\"type\":\"" + type + "\",\"description\":\"" + Filler(f) + "\"}";
  }
  props += ",\"parent\":{\"$ref\":\"" + refPrefix + "Thing" + std::to_string(r) + "\"}";
  props += ",\"tags\":{\"type\":\"array\",\"items\":{\"type\":\"string\"}}";
  return "{\"type\":\"object\",\"required\":[\"field_1\"],\"properties\":{" + props + "}}";
}

std::string QueryParam(const std::string& name, bool swagger) {
  std::string type = swagger ? "\"type\":\"integer\"" : "\"schema\":{\"type\":\"integer\"}";
  return "{\"name\":\"" + name + "\",\"in\":\"query\"," + type + ",\"description\":\"" + Filler(0) + "\"}";
}

std::string PathParam(const std::string& name, bool swagger) {
  std::string type = swagger ? "\"type\":\"string\"" : "\"schema\":{\"type\":\"string\"}";
  return "{\"name\":\"" + name + "\",\"in\":\"path\",\"required\":true," + type + "}";
}

std::string Operation(const std::string& id, const std::string& params, const std::string& body, bool swagger) {
  std::string op = "{\"operationId\":\"" + id + "\",\"summary\":\"" + Filler(1) + "\",\"parameters\":[" + params + "]";
  if (!body.empty()) op += swagger ? "" : ",\"requestBody\":" + body;
  return op + ",\"responses\":{\"200\":{\"description\":\"ok\"}}}";
}

std::string BigDescription(bool swagger) {
  const std::string refPrefix = swagger ? "#/definitions/" : "#/components/schemas/";
  std::string paths, schemas;
  for (int r = 0; r < kResources; ++r) {
    const std::string name = "thing" + std::to_string(r);
    const std::string ref = "{\"$ref\":\"" + refPrefix + "Thing" + std::to_string(r) + "\"}";
    const std::string body = swagger ? "" : "{\"content\":{\"application/json\":{\"schema\":" + ref + "}}}";
    const std::string bodyParam = ",{\"name\":\"body\",\"in\":\"body\",\"schema\":" + ref + "}";
    const std::string owner = PathParam("owner", swagger);
    const std::string id = PathParam("id", swagger);
    std::string list = Operation("list" + name, owner + "," + QueryParam("page", swagger) + "," + QueryParam("limit", swagger), "", swagger);
    std::string create = Operation("create" + name, owner + (swagger ? bodyParam : ""), body, swagger);
    std::string get = Operation("get" + name, owner + "," + id, "", swagger);
    std::string edit = Operation("edit" + name, owner + "," + id + (swagger ? bodyParam : ""), body, swagger);
    if (r) paths += ",", schemas += ",";
    paths += "\"/owners/{owner}/" + name + "s\":{\"get\":" + list + ",\"post\":" + create + "}";
    paths += ",\"/owners/{owner}/" + name + "s/{id}\":{\"get\":" + get + ",\"patch\":" + edit + "}";
    schemas += "\"Thing" + std::to_string(r) + "\":" + SchemaBody(r, refPrefix);
  }
  if (swagger) {
    return "{\"swagger\":\"2.0\",\"info\":{\"title\":\"big\",\"version\":\"1\"},\"consumes\":[\"application/json\"],"
           "\"paths\":{" + paths + "},\"definitions\":{" + schemas + "}}";
  }
  return "{\"openapi\":\"3.0.3\",\"info\":{\"title\":\"big\",\"version\":\"1\"},\"paths\":{" + paths +
         "},\"components\":{\"schemas\":{" + schemas + "}}}";
}

void Load(benchmark::State& state, bool swagger, bool readAll = false) {
  const std::string raw = BigDescription(swagger);
  size_t operations = 0;
  for (auto _ : state) {
    auto s = ostrel::openapi::parseSwagger(raw);
    if (!s) {
      state.SkipWithError(s.error().Text().c_str());
      return;
    }
    operations = 0;
    for (const auto& [path, byMethod] : s->ops) {
      operations += byMethod.size();
      if (!readAll) continue;
      for (const auto& [method, op] : byMethod) {
        benchmark::DoNotOptimize(ostrel::openapi::bodySchema(*s, op));
        benchmark::DoNotOptimize(ostrel::openapi::queryParamsOf(op));
        benchmark::DoNotOptimize(ostrel::openapi::formParamsOf(op));
      }
    }
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
  state.counters["bytes"] = static_cast<double>(raw.size());
  state.counters["operations"] = static_cast<double>(operations);
}

void BM_LoadOpenAPI3(benchmark::State& state) { Load(state, false); }
void BM_LoadSwagger2(benchmark::State& state) { Load(state, true); }
void BM_ReadAllOpenAPI3(benchmark::State& state) { Load(state, false, true); }
void BM_ReadAllSwagger2(benchmark::State& state) { Load(state, true, true); }

BENCHMARK(BM_LoadOpenAPI3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSwagger2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllOpenAPI3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllSwagger2)->Unit(benchmark::kMillisecond);

}  // namespace
