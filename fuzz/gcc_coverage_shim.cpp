// Edge coverage for libFuzzer from g++-built code. The project needs g++ for
// C++23 (the installed clang cannot compile std::expected against this
// standard library), and g++ emits only -fsanitize-coverage=trace-pc (one call
// per basic block), which current libFuzzer no longer reads. fuzz/run.sh
// renames those calls to ostrel_cov_trace_pc, which hashes the calling block's
// address into a table of 8-bit counters registered with libFuzzer like
// clang's inline counters.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);

namespace {

constexpr int kBits = 16;
uint8_t counters[size_t{1} << kBits];

__attribute__((constructor)) void RegisterCounters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + sizeof counters);
}

}  // namespace

extern "C" {

__attribute__((no_sanitize("address", "undefined"))) void ostrel_cov_trace_pc() {
  auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  ++counters[(pc * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
}

// g++'s trace-cmp also reports floating-point comparisons, which libFuzzer
// has no hooks for; they carry little guidance and are dropped.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}
