// Every invocation builds the whole command tree and dispatches once; both
// must stay far below what a person or an agent could notice.
#include <benchmark/benchmark.h>

#include <sstream>

#include "cli/dispatch.h"

namespace ostrel::cli {
namespace {

// About the size of a large mounted surface: 40 groups of 12 leaves, each
// leaf with the engine's 4 flags and 20 derived ones.
Command BuildTree() {
  Command root("prog", "guarded verbs");
  root.SetVersion("v1");
  Command& surface = root.AddCommand(Command("ops")).AddCommand(Command("api"));
  for (int g = 0; g < 40; ++g) {
    Command& group = surface.AddCommand(Command("group" + std::to_string(g), "operations"));
    for (int l = 0; l < 12; ++l) {
      Command& leaf = group.AddCommand(Command("leaf" + std::to_string(l), "GET /a/{b}"));
      leaf.SetArgsUsage("<b>").SetDescription("GET /a/{b}\n\nAuthorized by: can get a");
      (void)leaf.AddFlag({"dry-run", FlagKind::kBool, "print the resolved request"});
      (void)leaf.AddFlag({"query", FlagKind::kString, "JMESPath projection"});
      (void)leaf.AddFlag({"output", FlagKind::kString, "output format"});
      (void)leaf.AddFlag({"body-file", FlagKind::kString, "body file"});
      for (int f = 0; f < 20; ++f) (void)leaf.AddFlag({"field" + std::to_string(f), FlagKind::kIntList, "a field"});
      leaf.SetAction([](const Context&, const Invocation& inv) -> Status {
        benchmark::DoNotOptimize(inv.Ints("field19").size());
        return {};
      });
    }
  }
  return root;
}

void BM_BuildTree(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildTree());
}
BENCHMARK(BM_BuildTree);

void BM_DispatchLeaf(benchmark::State& state) {
  Command root = BuildTree();
  std::vector<std::string> argv = {"prog", "ops", "api", "group39", "leaf11", "x", "--field19", "1,2,3",
                                    "--output", "json", "--dry-run"};
  std::ostringstream out, err;
  for (auto _ : state) benchmark::DoNotOptimize(Dispatch(root, argv, Context::Background(), out, err));
}
BENCHMARK(BM_DispatchLeaf);

void BM_LeafHelp(benchmark::State& state) {
  Command root = BuildTree();
  std::vector<std::string> argv = {"prog", "ops", "api", "group39", "leaf11", "--help"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(Dispatch(root, argv, Context::Background(), out, err));
  }
}
BENCHMARK(BM_LeafHelp);

}  // namespace
}  // namespace ostrel::cli
