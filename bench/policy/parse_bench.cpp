// Cost of reading a policy file, paid once per embedded pair at every start.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "policy/parse.h"
#include "policy/value_source.h"

namespace {

std::string FullPolicy() {
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/tests/policy/testdata/full.kdl", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_ParseFullPolicy(benchmark::State& state) {
  std::string text = FullPolicy();
  for (auto _ : state) {
    auto doc = ostrel::policy::Parse(text);
    if (!doc) state.SkipWithError(doc.error().Text().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFullPolicy);

void BM_ResolveChainFallback(benchmark::State& state) {
  auto registry = ostrel::policy::Merge({});
  std::vector<ostrel::policy::Source> chain{{"env", "OSTREL_BENCH_UNSET_VARIABLE"}, {"literal", "token"}};
  auto ctx = ostrel::Context::Background();
  for (auto _ : state) benchmark::DoNotOptimize(ostrel::policy::ResolveFirst(ctx, registry, chain));
}
BENCHMARK(BM_ResolveChainFallback);

}  // namespace
