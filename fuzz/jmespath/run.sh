#!/usr/bin/env bash
# Builds the JMESPath fuzz target with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer, seeds it with the compliance suites' expressions and runs it.
#
#   fuzz/jmespath/run.sh [seconds (default 30)] [extra libFuzzer flags...]
#
# The project's C++23 needs g++ (the clang on the build machine cannot compile
# std::expected against its standard library), so the code is compiled by g++
# with -fsanitize-coverage=trace-pc,trace-cmp and linked with clang's libFuzzer
# runtime: trace-cmp feeds libFuzzer directly, and gcc_coverage_shim.cpp turns
# the trace-pc calls into the 8-bit edge counters libFuzzer reads.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-30}
shift || true
out=${OSTREL_FUZZ_BUILD_DIR:-$root/build/fuzz-jmespath}
conformance=${OSTREL_CONFORMANCE_DIR:-$root/../shared/conformance}
cxx=${CXX:-g++}
launcher=$(command -v ccache || true)
runtime=$(clang --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a
[[ -f $runtime ]] || { echo "libFuzzer runtime not found ($runtime); install clang" >&2; exit 1; }

mkdir -p "$out/obj" "$out/corpus" "$out/seeds"
common=(-std=c++23 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root/src")
coverage=(-fsanitize-coverage=trace-pc,trace-cmp)

objects=()
compile() {  # source, extra flags...
  local src=$1; shift
  local obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [[ ! -f $obj || $src -nt $obj || -n $(find "$root/src/jmespath" "$root/src/json" "$root/src/base" -name '*.h' -newer "$obj" 2>/dev/null | head -1) ]]; then
    $launcher "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"
    objcopy --redefine-sym __sanitizer_cov_trace_pc=ostrel_cov_trace_pc "$obj"
  fi
  objects+=("$obj")
}
for src in "$root"/src/jmespath/*.cpp "$root"/fuzz/jmespath/jmespath_fuzzer.cpp; do compile "$src" "${coverage[@]}"; done
for src in "$root"/src/json/*.cpp "$root"/src/base/*.cpp "$root"/fuzz/jmespath/gcc_coverage_shim.cpp; do compile "$src"; done
"$cxx" "${common[@]}" "${objects[@]}" "$runtime" -lpthread -o "$out/jmespath_fuzzer"

# Seeds: every compliance expression, with its document after a NUL byte.
if [[ -d $conformance/jmespath && -z $(ls -A "$out/seeds") ]] && command -v python3 >/dev/null; then
  python3 - "$conformance/jmespath" "$out/seeds" <<'PY'
import json, pathlib, sys, hashlib
src, dst = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for f in src.glob('*/tests/**/*.json'):
    for suite in json.loads(f.read_text()):
        given = json.dumps(suite['given'])
        for case in suite['cases']:
            data = (case['expression'] + '\0' + given).encode()
            (dst / hashlib.sha1(data).hexdigest()).write_bytes(data)
PY
fi

cd "$out"
nice -n 10 ./jmespath_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -use_value_profile=1 -print_final_stats=1 -dict="$root/fuzz/jmespath/jmespath.dict" "$@" corpus seeds
