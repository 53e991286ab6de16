#!/usr/bin/env bash
# `loomwright test` of the forge policy's own case file (every grant, denial
# and action reached at least once) side by side with `loomwright check` of
# the same policy, in one hyperfine run. Target: the test run under 100 ms.
#
#   bench/app/policy_test.sh [hyperfine options...]     e.g. --runs 50
#
# loomwright is built in Release in its own tree (build/bench-loomwright, or
# OSTREL_BENCH_BUILD). Builds take the lock file OSTREL_BENCH_LOCK when it is
# set. The machine is shared: the commands run in OSTREL_BENCH_ROUNDS rounds
# (3 by default) and each command's figures come from its quietest round.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-loomwright}"
bench_work_dir

bench_locked cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
bench_locked cmake --build "$build" --target loomwright ostrel-kdl-write -j"$jobs" >/dev/null
tool="$build/loomwright"
# The filled copies of the policy and of its cases, as the build writes them.
policy="$build/src/app/pairs/policy0.kdl"
description="$root/src/app/surfaces/forgejo.swagger.v1.json"
cases="$build/tests/policies/forgejo.cases.kdl"
if [[ ! -f "$cases" ]]; then
  # A tree configured without tests: fill the cases the way the test suite does.
  prefix="$(sed -n 's/^OSTREL_OWNER_PREFIX:STRING=//p' "$build/CMakeCache.txt")"
  cases="$work/forgejo.cases.kdl"
  sed "s/@OSTREL_OWNER_PREFIX@/$prefix/g" "$root/tests/policies/forgejo.cases.kdl" >"$cases"
  cp "$root"/tests/policies/*.json "$work/"
fi

# Both must succeed before they are timed.
"$tool" check "$policy" "$description" >/dev/null
"$tool" test --require-coverage "$policy" "$description" "$cases"

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--min-runs 30)
bench_rounds --warmup 3 -N "${options[@]}" \
  -n "loomwright check" "$tool check $policy $description" \
  -n "loomwright test" "$tool test --require-coverage $policy $description $cases"

python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
check = results["loomwright check"]["mean"]
for name, r in results.items():
    print(f"{name:18s} mean {r['mean']*1000:7.2f} ms  ± {r['stddev']*1000:5.2f}  ({r['mean']/check:4.2f}x check)")
test = results["loomwright test"]["mean"]
print(f"loomwright test = {test*1000:.1f} ms (target < 100 ms): {'ok' if test < 0.1 else 'OVER'}")
PY
