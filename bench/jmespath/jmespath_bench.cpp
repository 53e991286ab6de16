// Compile + search of the filter-and-reshape query that listing commands run,
// over a generated list of issue-like objects (about 1 KB each, so 50000 of
// them make a 50 MB document). BM_Search starts from the decoded value;
// BM_DecodeAndSearch also decodes the JSON text, as a command-line run would.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "jmespath/jmespath.h"
#include "json/parse.h"

namespace {

constexpr const char* kQuery = "[?state=='open'].{n: number, t: title}";

std::string IssueList(int count) {
  std::string out = "[";
  std::string body(560, 'x');
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    std::string n = std::to_string(i + 1);
    out += R"({"id":)" + std::to_string(100000 + i) + R"(,"number":)" + n + R"(,"title":"Issue number )" + n +
           R"( needs attention","state":")" + (i % 3 == 0 ? "closed" : "open") +
           R"(","body":")" + body + R"(","user":{"login":"user)" + std::to_string(i % 97) +
           R"(","id":)" + std::to_string(i % 97) + R"(,"avatar_url":"https://forge.example/avatars/)" +
           std::to_string(i % 97) + R"("},"labels":[{"id":1,"name":"bug","color":"ee0701"},{"id":2,"name":"triage","color":"fbca04"}],)" +
           R"("assignees":[],"milestone":null,"comments":)" + std::to_string(i % 13) +
           R"(,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-02-03T04:05:06Z","locked":false,)" +
           R"("html_url":"https://forge.example/ostrel/repo/issues/)" + n + R"("})";
  }
  out += "]";
  return out;
}

const std::string& Text(int count) {
  static std::map<int, std::string> cache;
  auto [it, fresh] = cache.try_emplace(count);
  if (fresh) it->second = IssueList(count);
  return it->second;
}

const ostrel::json::Value& Document(int count) {
  static std::map<int, ostrel::json::Value> cache;
  auto [it, fresh] = cache.try_emplace(count);
  if (fresh) it->second = *ostrel::json::Parse(Text(count));
  return it->second;
}

void BM_Search(benchmark::State& state) {
  const auto& document = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = ostrel::jmespath::Search(kQuery, document);
    if (!result) std::abort();
    benchmark::DoNotOptimize(result->as_array().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text(static_cast<int>(state.range(0))).size()));
}

void BM_DecodeAndSearch(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto document = ostrel::json::Parse(text);
    if (!document) std::abort();
    auto result = ostrel::jmespath::Search(kQuery, *document);
    if (!result) std::abort();
    benchmark::DoNotOptimize(result->as_array().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Compile(benchmark::State& state) {
  for (auto _ : state) {
    auto compiled = ostrel::jmespath::Expression::Compile(kQuery);
    benchmark::DoNotOptimize(compiled.has_value());
  }
}

}  // namespace

BENCHMARK(BM_Compile);
BENCHMARK(BM_Search)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndSearch)->Arg(50000)->Unit(benchmark::kMillisecond);
