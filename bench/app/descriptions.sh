#!/usr/bin/env bash
# Start-up with an API description loaded at run time: a dry run of one
# granted leaf over generated descriptions named by the override variable,
# side by side in one hyperfine run with the embedded forge surface's dry run.
#
#   bench/app/descriptions.sh [hyperfine options...]     e.g. --runs 100
#
# The descriptions (bench/app/gen_description.py):
#   - OpenAPI 3 of 100, 1,000 and 5,000 operations (forge-like paths, path and
#     query parameters, JSON bodies of eight properties), mounted by a policy
#     that grants one leaf (`can get widget0`), through its own override
#     variable OSTREL_KDL_WRITE_OPS_BENCH_SPEC;
#   - Swagger 2.0 of about 500 operations: the forge's own description with
#     generated resources added, in place of the embedded one through
#     OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC, under the forge policy's 45 grants.
#
# The program is built in Release in its own tree (build/bench-descriptions by
# default) with a third pair, the one-leaf policy over a five-operation
# embedded description. With OSTREL_BENCH_BASELINE=<source tree> (a git
# worktree of an earlier commit), that tree's program is built too (in
# OSTREL_BENCH_BASELINE_BUILD, <build>-baseline by default) and every command
# runs for both in the same hyperfine run, so a before/after table comes from
# one measurement. Builds take the lock file OSTREL_BENCH_LOCK when it is set
# (a machine shared by builders).
#
# The machine is shared: the commands run in OSTREL_BENCH_ROUNDS rounds (3 by
# default), and each command's figures come from its quietest round (lowest
# mean). The runs are made in a repository with an origin remote, as agents
# run the program; its git child then runs beside the loading, and on a
# machine with a busy core the two share the other one. With
# OSTREL_BENCH_NO_REPO=1 they run outside any repository, where git fails at
# once and the figures are those of the loading alone.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-descriptions}"
bench_work_dir

gen="$root/bench/app/gen_description.py"
for n in 100 1000 5000; do python3 "$gen" openapi "$n" "$work/openapi-$n.json"; done
python3 "$gen" swagger 500 "$root/src/app/surfaces/forgejo.swagger.v1.json" "$work/swagger-500.json"

# Builds the program of the source tree $1 into $2 with the three pairs. The
# third pair's files live in the build tree, so a second run rebuilds nothing.
build_program() {
  local source="$1" tree="$2" surfaces="$1/src/app/surfaces" pair="$2/bench-pair"
  mkdir -p "$pair"
  [[ -s "$pair/openapi-embedded.json" ]] || python3 "$gen" openapi 5 "$pair/openapi-embedded.json"
  cat >"$pair/bench.kdl" <<'KDL'
// One granted leaf over a generated description.
wrap ostrel-kdl-write ops bench {
  spec generated.json
  base-url "http://127.0.0.1:9/api/v1"
  auth header-token {
    header Authorization
    prefix "token "
    value env FORGEJO_TOKEN
  }
  can get widget0
}
KDL
  local pairs="$surfaces/forgejo.kdl|$surfaces/forgejo.swagger.v1.json||OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC"
  pairs+=";$surfaces/signoz.kdl|$surfaces/signoz.openapi.json||OSTREL_KDL_WRITE_OPS_SIGNOZ_SPEC"
  pairs+=";$pair/bench.kdl|$pair/openapi-embedded.json||OSTREL_KDL_WRITE_OPS_BENCH_SPEC"
  bench_build_program "$source" "$tree" -DOSTREL_FORGE_HOST=http://127.0.0.1:9 "-DOSTREL_PAIRS=$pairs"
}
bench_build_programs build_program

bench_private_home
if [[ "${OSTREL_BENCH_NO_REPO:-0}" == 1 ]]; then
  cd "$work"
else
  bench_enter_repo
fi

forge_leaf="ops forgejo issue get ostrel-bench tools 7 --dry-run"
bench_leaf="ops bench widget0 get ostrel-bench tools 7 --dry-run"
commands=()
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  # Every command goes through env, so each pays the same for it.
  cases=(
    "embedded forge|env $program $forge_leaf"
    "swagger 2.0, 500 ops|env OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC=$work/swagger-500.json $program $forge_leaf"
    "openapi 3, 100 ops|env OSTREL_KDL_WRITE_OPS_BENCH_SPEC=$work/openapi-100.json $program $bench_leaf"
    "openapi 3, 1000 ops|env OSTREL_KDL_WRITE_OPS_BENCH_SPEC=$work/openapi-1000.json $program $bench_leaf"
    "openapi 3, 5000 ops|env OSTREL_KDL_WRITE_OPS_BENCH_SPEC=$work/openapi-5000.json $program $bench_leaf"
  )
  for c in "${cases[@]}"; do
    # Every command must succeed before it is timed.
    ${c#*|} >/dev/null
    commands+=(-n "$tag: ${c%%|*}" "${c#*|}")
  done
done

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 60)
bench_rounds --warmup 10 -N "${options[@]}" "${commands[@]}"

echo
echo "descriptions: $(cd "$work" && ls -l --block-size=K openapi-100.json openapi-1000.json openapi-5000.json \
  swagger-500.json | awk '{printf "%s %s; ", $9, $5}')"
python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
tags = sorted({name.split(": ")[0] for name in results}, reverse=True)  # before, after
print(f"{'':24s}" + "".join(f"{t:>22s}" for t in tags))
for case in ["embedded forge", "swagger 2.0, 500 ops", "openapi 3, 100 ops", "openapi 3, 1000 ops",
             "openapi 3, 5000 ops"]:
    row = [results[f"{t}: {case}"] for t in tags]
    print(f"{case:24s}" + "".join(f"{r['mean']*1000:13.2f} ± {r['stddev']*1000:4.2f} ms" for r in row))
for t in tags:
    m = lambda case: results[f"{t}: {case}"]["mean"]
    large = m("openapi 3, 5000 ops") / m("openapi 3, 100 ops")
    swagger = m("swagger 2.0, 500 ops") / m("embedded forge")
    print(f"{t}: 5000 ops / 100 ops = {large:.2f} (target <= 2.0: {'ok' if large <= 2 else 'OVER'}); "
          f"swagger 500 / embedded = {swagger:.2f} (target <= 1.5: {'ok' if swagger <= 1.5 else 'OVER'})")
PY
echo "load average: $(bench_load_average)"
