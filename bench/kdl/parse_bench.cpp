// Parsing speed on a policy-sized document (about 11 KB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kdl/parser.h"
#include "policy_sample.h"

namespace {

// The benchmark is meaningless on a document that fails to parse.
void MustParse(const std::string& doc) {
  auto parsed = ostrel::kdl::Parse(doc);
  if (parsed) return;
  std::fprintf(stderr, "%s\n", parsed.error().Text().c_str());
  std::abort();
}

void BM_ParsePolicy(benchmark::State& state) {
  const std::string doc = ostrel::kdl::bench::PolicySample();
  MustParse(doc);
  for (auto _ : state) {
    auto parsed = ostrel::kdl::Parse(doc);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_ParsePolicy)->Unit(benchmark::kMicrosecond);


}  // namespace
