#!/usr/bin/env bash
# Start-up over large API descriptions: a dry run of one granted leaf over
# generated descriptions, embedded in the program (a pair of the build) and
# given at run time (an override file), side by side in one hyperfine run
# with the embedded forge surface's dry run.
#
#   bench/app/descriptions.sh [hyperfine options...]     e.g. --runs 100
#
# The descriptions (bench/app/gen_description.py), shaped as large published
# ones are (shared components referred to from every operation, long
# descriptions, nested request and response schemas):
#   - OpenAPI 3 of 100, 1,000 and 5,000 operations, and one of about 15 MB
#     that also carries a full example on every operation, each the
#     description of a pair of its own (`ops bench<name>`, override variable
#     OSTREL_KDL_WRITE_OPS_BENCH<NAME>_SPEC) whose policy grants one leaf
#     (`can get widget0`); run embedded, and through the override variable
#     with the same file (an override file's index is kept in the cache
#     directory: the warm-up runs make it, the timed runs read it);
#   - Swagger 2.0 of about 500 operations: the forge's own description with
#     generated resources added, in place of the embedded one through
#     OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC, under the forge policy's 45 grants.
#
# The program is built in Release in its own tree (build/bench-descriptions by
# default) with those pairs. With OSTREL_BENCH_BASELINE=<source tree> (a git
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
python3 "$gen" swagger 500 "$root/src/app/surfaces/forgejo.swagger.v1.json" "$work/swagger-500.json"
# The generated pairs: name, then the generator's arguments.
generated=("100:openapi 100" "1000:openapi 1000" "5000:openapi 5000" "15mb:openapi-bytes 15")

# Builds the program of the source tree $1 into $2 with the forge, the
# observability and the generated pairs. The generated pairs' files live in
# the build tree, so a second run rebuilds nothing.
build_program() {
  local source="$1" tree="$2" surfaces="$1/src/app/surfaces" pair="$2/bench-pairs"
  mkdir -p "$pair"
  local pairs="$surfaces/forgejo.kdl|$surfaces/forgejo.swagger.v1.json||OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC"
  pairs+=";$surfaces/signoz.kdl|$surfaces/signoz.openapi.json||OSTREL_KDL_WRITE_OPS_SIGNOZ_SPEC"
  local entry name
  for entry in "${generated[@]}"; do
    name="${entry%%:*}"
    # shellcheck disable=SC2086  # the generator's arguments are words
    [[ -s "$pair/openapi-$name.json" ]] || python3 "$gen" ${entry#*:} "$pair/openapi-$name.json"
    cat >"$pair/bench$name.kdl" <<KDL
// One granted leaf over a generated description.
wrap ostrel-kdl-write ops bench$name {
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
    pairs+=";$pair/bench$name.kdl|$pair/openapi-$name.json||OSTREL_KDL_WRITE_OPS_BENCH${name^^}_SPEC"
  done
  bench_build_program "$source" "$tree" -DOSTREL_FORGE_HOST=http://127.0.0.1:9 "-DOSTREL_PAIRS=$pairs"
}
bench_build_programs build_program
# The same files as override files: the build tree's own copies.
for entry in "${generated[@]}"; do
  name="${entry%%:*}"
  cp "$build/bench-pairs/openapi-$name.json" "$work/openapi-$name.json"
done

bench_private_home
unset OSTREL_KDL_WRITE_OPS_BENCH100_SPEC OSTREL_KDL_WRITE_OPS_BENCH1000_SPEC OSTREL_KDL_WRITE_OPS_BENCH5000_SPEC \
  OSTREL_KDL_WRITE_OPS_BENCH15MB_SPEC
if [[ "${OSTREL_BENCH_NO_REPO:-0}" == 1 ]]; then
  cd "$work"
else
  bench_enter_repo
fi

forge_leaf="ops forgejo issue get ostrel-bench tools 7 --dry-run"
commands=()
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  # Every command goes through env, so each pays the same for it.
  cases=(
    "embedded forge|env $program $forge_leaf"
    "swagger 2.0, 500 ops, override|env OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC=$work/swagger-500.json $program $forge_leaf"
  )
  for g in "${generated[@]}"; do
    name="${g%%:*}"
    leaf="ops bench$name widget0 get ostrel-bench tools 7 --dry-run"
    cases+=("openapi $name, embedded|env $program $leaf")
    cases+=("openapi $name, override|env OSTREL_KDL_WRITE_OPS_BENCH${name^^}_SPEC=$work/openapi-$name.json $program $leaf")
  done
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
echo "descriptions: $(cd "$work" && ls -l --block-size=K openapi-*.json swagger-500.json |
  awk '{printf "%s %s; ", $9, $5}')"
python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
tags = sorted({name.split(": ")[0] for name in results}, reverse=True)  # before, after
cases = ["embedded forge", "swagger 2.0, 500 ops, override"]
for name in ["100", "1000", "5000", "15mb"]:
    cases += ["openapi %s, embedded" % name, "openapi %s, override" % name]
print(f"{'':32s}" + "".join(f"{t:>22s}" for t in tags))
for case in cases:
    row = [results[f"{t}: {case}"] for t in tags]
    print(f"{case:32s}" + "".join(f"{r['mean']*1000:13.2f} ± {r['stddev']*1000:4.2f} ms" for r in row))
targets = [
    ("embedded 15 MB / embedded forge", "openapi 15mb, embedded", "embedded forge", 1.3),
    ("embedded 5000 / embedded 100", "openapi 5000, embedded", "openapi 100, embedded", 1.2),
    ("override 15 MB / embedded forge", "openapi 15mb, override", "embedded forge", 3.0),
    ("override 5000 / override 100", "openapi 5000, override", "openapi 100, override", 1.5),
    ("swagger 500 override / embedded forge", "swagger 2.0, 500 ops, override", "embedded forge", None),
]
for t in tags:
    m = lambda case: results[f"{t}: {case}"]["mean"]
    parts = []
    for label, a, b, limit in targets:
        ratio = m(a) / m(b)
        verdict = "" if limit is None else f" (target <= {limit}: {'ok' if ratio <= limit else 'OVER'})"
        parts.append(f"{label} = {ratio:.2f}{verdict}")
    print(f"{t}: " + "; ".join(parts))
PY
echo "load average: $(bench_load_average)"
