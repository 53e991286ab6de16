#!/usr/bin/env bash
# Whole-process cost of one guarded request: start-up with the embedded
# surfaces (forge and observability, both mounted on every run), the argument
# gate, the audit line, the request and the YAML output, side by side with
# curl fetching the same URL from the same local server. Also a dry run and
# describe, which send nothing.
#
#   bench/app/run.sh [hyperfine options...]     e.g. --runs 200
#
# The forge host is a build setting: the program is built in its own Release
# tree (build/bench-app by default) with the host pointing at the local
# server, which recompiles only the unit that holds the embedded pairs. With
# OSTREL_BENCH_BASELINE=<source tree> (a git worktree of an earlier commit),
# that tree's program runs too (built in OSTREL_BENCH_BASELINE_BUILD,
# <build>-baseline by default), in the same hyperfine run.
# Builds take the lock file OSTREL_BENCH_LOCK when it is set.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-app}"
bench_work_dir

# The answer: a small JSON object where the forge's issue leaf asks for it.
answer="$work/www/api/v1/repos/ostrel-bench/tools/issues"
mkdir -p "$answer"
printf '{"number":7,"title":"widget","state":"open","labels":["red","blue"],"comments":2}\n' >"$answer/7"
bench_serve_dir "$work/www"

build_program() { bench_build_program "$1" "$2" -DOSTREL_FORGE_HOST="$url"; }
bench_build_programs build_program

# A private home for the audit log, and a repository to run in, as agents do:
# its root is cached after the first lookup, so each run spawns git once (for
# the origin remote naming the audit log). Outside a repository the root
# lookup is not cached and every run spawns git twice (OSTREL_BENCH_NO_REPO=1).
bench_private_home
if [[ "${OSTREL_BENCH_NO_REPO:-0}" == 1 ]]; then
  cd "$work"
else
  bench_enter_repo
fi

# Both commands must succeed before they are timed.
leaf=(ops forgejo issue get ostrel-bench tools 7)
for entry in "${programs[@]}"; do "${entry#*=}" "${leaf[@]}" >/dev/null; done
curl -sf "$url/api/v1/repos/ostrel-bench/tools/issues/7" >/dev/null

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--min-runs 100)
commands=(-n "curl -s" "curl -s $url/api/v1/repos/ostrel-bench/tools/issues/7")
for entry in "${programs[@]}"; do
  # Without a baseline the names are as they always were.
  tag="" program="${entry#*=}"
  [[ ${#programs[@]} -gt 1 ]] && tag="${entry%%=*}: "
  commands+=(
    -n "${tag}leaf get" "$program ${leaf[*]}"
    -n "${tag}leaf get --dry-run" "$program ${leaf[*]} --dry-run"
    -n "${tag}describe" "$program ops forgejo describe"
    -n "${tag}start-up only (--version)" "$program --version"
  )
done
# Outside a repository the lookup fails, and hyperfine stops at a failure.
if [[ "${OSTREL_BENCH_NO_REPO:-0}" != 1 ]]; then
  commands+=(-n "git remote get-url origin" "git remote get-url origin")
fi
hyperfine --warmup 20 -N "${options[@]}" --export-json "$work/results.json" "${commands[@]}"

python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
curl = results["curl -s"]["mean"]
for name, r in results.items():
    print(f"{name:34s} mean {r['mean']*1000:7.2f} ms  ± {r['stddev']*1000:5.2f}  ({r['mean']/curl:4.2f}x curl)")
for name, r in results.items():
    if name.endswith("leaf get"):
        ratio = r["mean"] / curl
        print(f"{name} / curl = {ratio:.2f} (target <= 1.50): {'ok' if ratio <= 1.5 else 'OVER'}")
PY
echo "audit lines written: $(cat "$HOME"/.trelk/audit/*.jsonl | wc -l)"
