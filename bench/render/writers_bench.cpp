// The output writers alone, on in-memory lists of forge-like issues of growing
// length: the reported complexity should come out as O(N).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "render/formats.h"
#include "render/yaml.h"

namespace ostrel::render {
namespace {

std::string Words(std::mt19937& rng, int count) {
  static const char* kWords[] = {"fix", "crash", "when", "parsing", "config", "日本語", "café", "retry", "upload",
                                 "slow", "query", "dashboard", "true", "123", "a: b", "naïve"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

json::Value Issue(std::mt19937& rng, int number) {
  json::Object user;
  user.Set("id", json::Value(static_cast<int>(rng() % 500)));
  user.Set("login", json::Value("user" + std::to_string(rng() % 500)));
  user.Set("created", json::Value("2024-06-09T05:28:18Z"));
  json::Array labels;
  for (unsigned i = 0; i < rng() % 3; ++i) {
    json::Object label;
    label.Set("id", json::Value(static_cast<int>(i)));
    label.Set("name", json::Value(i ? "bug" : "docs"));
    labels.push_back(json::Value(std::move(label)));
  }
  std::string body;
  for (unsigned line = 0; line < 1 + rng() % 6; ++line) body += Words(rng, 8) + "\n";
  json::Object issue;
  issue.Set("id", json::Value(100000 + number));
  issue.Set("number", json::Value(number));
  issue.Set("title", json::Value(Words(rng, 6)));
  issue.Set("body", json::Value(body));
  issue.Set("state", json::Value(rng() % 5 < 2 ? "open" : "closed"));
  issue.Set("user", json::Value(std::move(user)));
  issue.Set("labels", json::Value(std::move(labels)));
  issue.Set("comments", json::Value(static_cast<int>(rng() % 30)));
  issue.Set("milestone", json::Value());
  issue.Set("is_locked", json::Value(false));
  issue.Set("created_at", json::Value("2024-06-24T17:06:11Z"));
  issue.Set("url", json::Value("https://code.example.dev/api/v1/repos/ostrel/app/issues/" + std::to_string(number)));
  return json::Value(std::move(issue));
}

json::Value Issues(int n) {
  std::mt19937 rng(20261215);
  json::Array list;
  list.reserve(n);
  for (int i = 1; i <= n; ++i) list.push_back(Issue(rng, i));
  return json::Value(std::move(list));
}

void RenderFormat(benchmark::State& state, std::string_view output) {
  json::Value issues = Issues(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = RenderValue(issues, output);
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
  state.counters["out_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Yaml(benchmark::State& state) { RenderFormat(state, "yaml"); }
void BM_Json(benchmark::State& state) { RenderFormat(state, "json"); }
void BM_Text(benchmark::State& state) { RenderFormat(state, "text"); }
void BM_Table(benchmark::State& state) { RenderFormat(state, "table"); }

BENCHMARK(BM_Yaml)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrel::render

BENCHMARK_MAIN();
