// What a description given at run time costs each run, two ways: checked
// whole at every run (our reader; simdjson's validation, the fastest known
// check, which alone would still leave our reader to locate the containers),
// or checked once and indexed, each later run taking the index from the
// cache directory after confirming the file's content by its digest. Each
// way then finds one operation and reads its inputs, as a dry run of one
// leaf does.
//
//   OSTREL_BENCH_DESCRIPTION=<file> openapi_check_bench
//
// The file is a JSON description (bench/app/gen_description.py makes them);
// without one, a generated description of about 2 MB is used.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/digest64.h"
#include "base/file.h"
#include "openapi/params.h"
#include "openapi/prepared.h"
#include "openapi/spec.h"

#if defined(OSTREL_BENCH_SIMDJSON)
#include <simdjson.h>
#endif

namespace {

using namespace ostrel;

const std::string& Text() {
  static const std::string text = [] {
    const char* path = std::getenv("OSTREL_BENCH_DESCRIPTION");
    if (path == nullptr) {
      std::string paths, schemas;
      for (int r = 0; r < 2000; ++r) {
        const std::string k = std::to_string(r);
        if (r) paths += ",";
        paths += "\"/things/{id}/widget" + k + "s\":{\"get\":{\"operationId\":\"getWidget" + k +
                 "\",\"description\":\"" + std::string(600, 'd') +
                 "\",\"parameters\":[{\"name\":\"id\",\"in\":\"path\",\"required\":true,\"schema\":{\"type\":"
                 "\"string\"}}],\"responses\":{\"200\":{\"description\":\"ok\",\"content\":{\"application/json\":"
                 "{\"schema\":{\"$ref\":\"#/components/schemas/W" + k + "\"}}}}}}}";
        schemas += std::string(r ? "," : "") + "\"W" + k + "\":{\"type\":\"object\",\"properties\":{\"a\":{\"type\":\"string\"}}}";
      }
      return "{\"openapi\":\"3.0.3\",\"paths\":{" + paths + "},\"components\":{\"schemas\":{" + schemas + "}}}";
    }
    auto read = ReadFile(path);
    if (!read) std::abort();
    return *read;
  }();
  return text;
}

const std::string& Index() {
  static const std::string index = openapi::PrepareIndex(Text()).value_or("");
  return index;
}

// What a dry run of one leaf reads of the loaded description.
void UseOne(benchmark::State& state, const openapi::spec& s) {
  auto found = openapi::findOp(s, "getWidget0");
  if (!found) {
    state.SkipWithError("no operation getWidget0");
    return;
  }
  benchmark::DoNotOptimize(openapi::queryParamsOf(*found->operation));
  benchmark::DoNotOptimize(openapi::bodySchema(s, *found->operation));
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
  state.counters["MB"] = static_cast<double>(Text().size()) / 1e6;
}

void BM_CheckedWhole(benchmark::State& state) {
  for (auto _ : state) {
    auto s = openapi::ParseSwaggerKeeping(Text());
    if (!s) {
      state.SkipWithError(s.error().Text().c_str());
      return;
    }
    UseOne(state, *s);
  }
  SetBytes(state);
}
BENCHMARK(BM_CheckedWhole)->Unit(benchmark::kMillisecond);

#if defined(OSTREL_BENCH_SIMDJSON)
// Only the check: our reader would still have to locate the containers.
void BM_SimdjsonValidationAlone(benchmark::State& state) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(Text());
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    if (doc.error()) {
      state.SkipWithError("simdjson refused the text");
      return;
    }
    benchmark::DoNotOptimize(doc);
  }
  SetBytes(state);
}
BENCHMARK(BM_SimdjsonValidationAlone)->Unit(benchmark::kMillisecond);
#endif

void BM_DigestThenPreparedIndex(benchmark::State& state) {
  if (Index().empty()) {
    state.SkipWithError("the description does not load");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Digest64(Text()));
    auto s = openapi::ParsePrepared(openapi::PreparedInMemory(Text(), Index()));
    if (!s) {
      state.SkipWithError(s.error().Text().c_str());
      return;
    }
    UseOne(state, *s);
  }
  SetBytes(state);
  state.counters["index MB"] = static_cast<double>(Index().size()) / 1e6;
}
BENCHMARK(BM_DigestThenPreparedIndex)->Unit(benchmark::kMillisecond);

void BM_DigestAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Digest64(Text()));
  SetBytes(state);
}
BENCHMARK(BM_DigestAlone)->Unit(benchmark::kMillisecond);

}  // namespace
