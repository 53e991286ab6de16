#!/usr/bin/env bash
# Builds one libFuzzer target (fuzz/build.sh, which describes fuzz/TARGET/target.sh)
# and runs it for SECONDS on its corpus and seeds.
#
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# New inputs go to $OSTREL_FUZZ_DIR/TARGET/corpus (default build/fuzz/TARGET),
# crashes to $OSTREL_FUZZ_DIR/TARGET/. The exit status is libFuzzer's: 0 when
# the run ended clean; 77 when the libFuzzer runtime is missing (fuzz/build.sh).
set -euo pipefail
shopt -s inherit_errexit
if [[ $# -lt 2 ]]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$("$root/fuzz/build.sh" "$target")

CONFORMANCE_DIR=${OSTREL_CONFORMANCE_DIR:-$root/../shared/conformance}
SEEDS=() DICT="" MAX_LEN="" FLAGS=()
cd "$root"
# shellcheck source=/dev/null
source "fuzz/$target/target.sh"
out=$(dirname "$binary")
mkdir -p "$out/corpus"

# Seed directories are read in place; single files are gathered in one folder.
seed_dirs=()
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
for seed in "${SEEDS[@]}"; do
  [[ $seed == /* ]] || seed="$root/$seed"
  if [[ -d $seed ]]; then seed_dirs+=("$seed"); elif [[ -f $seed ]]; then cp "$seed" "$out/seeds/"; fi
done
[[ -n $(ls -A "$out/seeds") ]] && seed_dirs+=("$out/seeds")
if declare -F make_seeds >/dev/null; then
  mkdir -p "$out/generated"
  [[ -z $(ls -A "$out/generated") ]] && make_seeds "$out/generated"
  [[ -n $(ls -A "$out/generated") ]] && seed_dirs+=("$out/generated")
fi

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
[[ -n $MAX_LEN ]] && options+=(-max_len="$MAX_LEN")
[[ -n $DICT ]] && options+=(-dict="$root/$DICT")
cd "$out"
log="$out/last-run.log"
set +e
nice -n 10 "$binary" "${options[@]}" "${FLAGS[@]}" "$@" "$out/corpus" "${seed_dirs[@]}" 2>&1 | tee "$log" |
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|Done|==[0-9]+==ERROR|SUMMARY)'
status=${PIPESTATUS[0]}
set -e
runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
echo "fuzz target $target: $runs executions in ${seconds}s (exit $status); full log: $log"
exit "$status"
