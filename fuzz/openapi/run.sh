#!/usr/bin/env bash
# Builds the description-loader fuzz target with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer, and runs it for a given time.
#
#   fuzz/openapi/run.sh [seconds (default 60)] [extra libFuzzer flags...]
#
# The code is compiled by g++ (C++23) with -fsanitize-coverage=trace-pc,trace-cmp
# and linked with clang's libFuzzer runtime; gcc_coverage_shim.cpp turns the
# trace-pc calls into the edge counters libFuzzer reads. Seeds: the embedded
# descriptions and the small documents in fuzz/openapi/seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
out=${OSTREL_FUZZ_BUILD_DIR:-$root/build/fuzz-openapi}
cxx=${CXX:-g++}
launcher=$(command -v ccache || true)
runtime=$(clang --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a
[[ -f $runtime ]] || { echo "libFuzzer runtime not found ($runtime); install clang" >&2; exit 1; }

mkdir -p "$out/obj" "$out/corpus"
common=(-std=c++23 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root/src")
coverage=(-fsanitize-coverage=trace-pc,trace-cmp)

objects=()
compile() {  # source, extra flags...
  local src=$1; shift
  local obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [[ ! -f $obj || $src -nt $obj || -n $(find "$root/src" -name '*.h' -newer "$obj" 2>/dev/null | head -1) ]]; then
    $launcher "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"
    objcopy --redefine-sym __sanitizer_cov_trace_pc=ostrel_openapi_cov_trace_pc "$obj"
  fi
  objects+=("$obj")
}
for src in "$root"/src/openapi/*.cpp "$root"/src/engine/*.cpp "$root"/fuzz/openapi/load_fuzzer.cpp; do
  compile "$src" "${coverage[@]}"
done
for src in "$root"/src/json/*.cpp "$root"/src/base/*.cpp "$root"/src/kdl/value.cpp "$root"/src/policy/trelkfile.cpp \
           "$root"/fuzz/openapi/gcc_coverage_shim.cpp; do
  compile "$src"
done
"$cxx" "${common[@]}" "${objects[@]}" "$runtime" -lyaml-cpp -lpthread -o "$out/openapi_fuzzer"

mkdir -p "$out/seeds"
cp "$root"/fuzz/openapi/seeds/* "$out/seeds/"
cp "$root"/src/app/surfaces/*.json "$out/seeds/"

cd "$out"
log="$out/last-run.log"
set +e
nice -n 10 ./openapi_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -use_value_profile=1 -print_final_stats=1 -dict="$root/fuzz/openapi/openapi.dict" "$@" corpus seeds 2>&1 |
  tee "$log" | grep -E '^(#[0-9]+ +(INITED|DONE)|Done|==[0-9]+==ERROR|SUMMARY)'
status=${PIPESTATUS[0]}
set -e
runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
echo "fuzz target openapi: $runs executions in ${seconds}s (exit $status); full log: $log"
exit "$status"
