#!/usr/bin/env bash
# Builds the output-writer fuzz target with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer, seeds it and runs it.
#
#   fuzz/render/run.sh [seconds (default 30)] [extra libFuzzer flags...]
#
# Built like fuzz/jmespath (g++ with trace-pc/trace-cmp coverage, clang's
# libFuzzer runtime and the shim of fuzz/jmespath): the clang on the build
# machine cannot compile std::expected against its standard library.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-30}
shift || true
out=${OSTREL_FUZZ_BUILD_DIR:-$root/build/fuzz-render}
cxx=${CXX:-g++}
launcher=$(command -v ccache || true)
runtime=$(clang --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a
[[ -f $runtime ]] || { echo "libFuzzer runtime not found ($runtime); install clang" >&2; exit 1; }

mkdir -p "$out/obj" "$out/corpus" "$out/seeds"
common=(-std=c++23 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all
        -I"$root/src" -I"$root/tests")
coverage=(-fsanitize-coverage=trace-pc,trace-cmp)

objects=()
compile() {  # source, extra flags...
  local src=$1; shift
  local obj="$out/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  if [[ ! -f $obj || $src -nt $obj || -n $(find "$root/src/render" "$root/src/json" "$root/src/base" "$root/tests/render" -name '*.h' -newer "$obj" 2>/dev/null | head -1) ]]; then
    $launcher "$cxx" "${common[@]}" "$@" -c "$src" -o "$obj"
    objcopy --redefine-sym __sanitizer_cov_trace_pc=ostrel_cov_trace_pc "$obj"
  fi
  objects+=("$obj")
}
# Render and Eval need the JMESPath evaluator, which this target leaves out.
for src in "$root"/src/render/*.cpp "$root"/fuzz/render/render_fuzzer.cpp; do
  case $src in */render.cpp|*/eval.cpp) continue ;; esac
  compile "$src" "${coverage[@]}"
done
for src in "$root"/src/json/*.cpp "$root"/src/base/*.cpp "$root"/tests/render/yaml_read_back.cpp \
           "$root"/fuzz/jmespath/gcc_coverage_shim.cpp; do
  compile "$src"
done
"$cxx" "${common[@]}" "${objects[@]}" "$runtime" -lyaml-cpp -lpthread -o "$out/render_fuzzer"

if [[ -z $(ls -A "$out/seeds") ]]; then
  i=0
  while IFS= read -r seed; do
    printf '%s' "$seed" > "$out/seeds/seed_$((i++))"
  done <<'SEEDS'
[{"b":1,"a":"x"},{"a":"y","c":true}]
[[1,2],[3,4]]
{"id":1234567,"body":"line 1\nline 2\n","t":"true","n":"123","e":"","k: v":null}
["yes","no","~","-","- a","a: b","x #y"," lead","trail ","1:30","0x1F",".inf","2001-12-14","\u2028","\u0085"]
{"item10":[],"item2":{},"deep":[[{"a":[{"b":"c\n\n"}]}]]}
["\r\n","a\n b","\n","日本語","e\u0301","\u001b[0m"]
SEEDS
fi

cd "$out"
nice -n 10 ./render_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -use_value_profile=1 -print_final_stats=1 -dict="$root/fuzz/render/render.dict" "$@" corpus seeds
