#!/usr/bin/env bash
# Builds one libFuzzer target with AddressSanitizer and UBSan and runs it.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# TARGET names a folder fuzz/TARGET holding target.sh (SOURCES, SEEDS). New
# inputs go to build/fuzz/TARGET/corpus; crashes to build/fuzz/TARGET/.
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
CONFORMANCE_DIR=${OSTREL_CONFORMANCE_DIR:-$root/../shared/conformance}
# shellcheck source=/dev/null
source "$root/fuzz/$target/target.sh"

out="$root/build/fuzz/$target"
mkdir -p "$out/corpus"
binary="$out/${target}_fuzzer"
cd "$root"
clang++ -std=c++2b -O1 -g -Wall -Wextra -Wno-builtin-macro-redefined \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -include "$root/fuzz/clang_expected_shim.h" -I"$root/src" -I"$root/tests" \
  "${SOURCES[@]}" -o "$binary"

seeds=()
for dir in "${SEEDS[@]}"; do
  [[ -d $dir ]] && seeds+=("$dir")
done
cd "$out"
log="$out/last-run.log"
set +e
"$binary" -max_total_time="$seconds" -print_final_stats=1 "$@" "$out/corpus" "${seeds[@]}" 2>&1 | tee "$log" |
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|Done|==[0-9]+==ERROR|SUMMARY)'
status=${PIPESTATUS[0]}
set -e
runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
echo "fuzz target $target: $runs executions in ${seconds}s (exit $status); full log: $log"
exit "$status"
