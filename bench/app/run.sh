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
# server, which recompiles only the unit that holds the embedded pairs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${OSTREL_BENCH_BUILD:-$root/build/bench-app}"
jobs="${OSTREL_BENCH_JOBS:-2}"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The answer: a small JSON object where the forge's issue leaf asks for it.
answer="$work/www/api/v1/repos/ostrel-bench/tools/issues"
mkdir -p "$answer"
printf '{"number":7,"title":"widget","state":"open","labels":["red","blue"],"comments":2}\n' >"$answer/7"

port_file="$work/port"
python3 - "$work/www" "$port_file" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.05; done
port="$(cat "$port_file")"
url="http://127.0.0.1:$port"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_FORGE_HOST="$url" >/dev/null
cmake --build "$build" --target ostrel-kdl-write -j"$jobs" >/dev/null
program="$build/ostrel-kdl-write"

# A private home for the audit log, and a repository to run in, as agents do:
# its root is cached after the first lookup, so each run spawns git once (for
# the origin remote naming the audit log). Outside a repository the root
# lookup is not cached and every run spawns git twice (OSTREL_BENCH_NO_REPO=1).
mkdir -p "$work/home" "$work/repo"
export HOME="$work/home" GIT_CEILING_DIRECTORIES="$work" TRELK_CACHE_DIR="$work/cache"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export FORGEJO_TOKEN=bench-token
unset CLAUDE_SESSION_ID
if [[ "${OSTREL_BENCH_NO_REPO:-0}" == 1 ]]; then
  cd "$work"
else
  cd "$work/repo"
  git init -q .
  git remote add origin git@host.test:acme/bench.git
fi

# Both commands must succeed before they are timed.
leaf=(ops forgejo issue get ostrel-bench tools 7)
"$program" "${leaf[@]}" >/dev/null
curl -sf "$url/api/v1/repos/ostrel-bench/tools/issues/7" >/dev/null

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--min-runs 100)
commands=(
  -n "curl -s" "curl -s $url/api/v1/repos/ostrel-bench/tools/issues/7"
  -n "leaf get" "$program ${leaf[*]}"
  -n "leaf get --dry-run" "$program ${leaf[*]} --dry-run"
  -n "describe" "$program ops forgejo describe"
  -n "start-up only (--version)" "$program --version"
)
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
    print(f"{name:26s} mean {r['mean']*1000:7.2f} ms  ± {r['stddev']*1000:5.2f}  ({r['mean']/curl:4.2f}x curl)")
ratio = results["leaf get"]["mean"] / curl
print(f"leaf get / curl = {ratio:.2f} (target <= 1.50): {'ok' if ratio <= 1.5 else 'OVER'}")
PY
echo "audit lines written: $(cat "$HOME"/.trelk/audit/*.jsonl | wc -l)"
