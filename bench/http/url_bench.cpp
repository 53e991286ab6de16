// URL building runs once or a few times per request; these figures show it
// is noise next to any network round trip.
#include <benchmark/benchmark.h>

#include "http/multipart.h"
#include "http/url.h"

namespace ostrel::http {
namespace {

void BM_FillPath(benchmark::State& state) {
  std::vector<std::string> values = {"ostrel-infra", "a repo/with space", "12345"};
  for (auto _ : state) benchmark::DoNotOptimize(FillPath("/repos/{owner}/{repo}/issues/{index}", values));
}
BENCHMARK(BM_FillPath);

void BM_EncodeQuery(benchmark::State& state) {
  QueryParams params;
  for (int i = 0; i < 20; ++i) params.emplace_back("param" + std::to_string(19 - i), "value with blanks, commas");
  for (auto _ : state) benchmark::DoNotOptimize(EncodeQuery(params));
}
BENCHMARK(BM_EncodeQuery);

void BM_SetQueryParams(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(SetQueryParams("https://h.example/api/v1/items?z=1&b=x+y&limit=50", {{"api_key", "s"}}));
  }
}
BENCHMARK(BM_SetQueryParams);

void BM_Multipart1MiB(benchmark::State& state) {
  std::string content(1 << 20, 'x');
  for (auto _ : state) {
    auto form = MultipartWriter::New();
    form->AddField("name", "notes");
    form->AddFile("attachment", "notes.bin", content);
    benchmark::DoNotOptimize(form->Finish());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_Multipart1MiB);

}  // namespace
}  // namespace ostrel::http
