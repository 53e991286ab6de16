#!/usr/bin/env bash
# Whole-process cost of one guarded request: start-up with the mounted
# surfaces, the argument gate, the audit line, the request and the YAML
# output, side by side with curl fetching the same URL from the same local
# server. Also a dry run and describe, which send nothing.
#
#   bench/app/run.sh [hyperfine options...]     e.g. --runs 200
#
# Builds the e2e program (it embeds the small test surfaces, whose base URL
# comes from the environment) in a Release tree, build/bench by default.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${OSTREL_BENCH_BUILD:-$root/build/bench}"
jobs="${OSTREL_BENCH_JOBS:-2}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_BENCH=ON -DOSTREL_BUILD_TESTS=ON \
  -DOSTREL_SANITIZE=OFF >/dev/null
cmake --build "$build" --target ostrel-kdl-write-e2e -j"$jobs" >/dev/null
program="$build/ostrel-kdl-write-e2e"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The answer: a small JSON object at the path the shop surface's `item get`
# leaf asks for.
mkdir -p "$work/www/items/acme-1"
printf '{"id":7,"name":"widget","owner":"acme-1","price":2.5,"tags":["red","blue"],"stock":true}\n' \
  >"$work/www/items/acme-1/n"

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

# A private home for the audit log, and a repository to run in, as agents do:
# its root is cached after the first lookup, so each run spawns git once (for
# the origin remote naming the audit log). Outside a repository the root
# lookup is not cached and every run spawns git twice (OSTREL_BENCH_NO_REPO=1).
mkdir -p "$work/home" "$work/repo"
export HOME="$work/home" GIT_CEILING_DIRECTORIES="$work" TRELK_CACHE_DIR="$work/cache"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export OSTREL_E2E_BASE_URL="$url" SHOP_KEY=bench-key BEAR_TOKEN=bench-token QP_KEY=bench-qp
export OSTREL_E2E_FETCHED_SPEC="$root/tests/e2e/fixtures/fetched.json"
unset CLAUDE_SESSION_ID
if [[ "${OSTREL_BENCH_NO_REPO:-0}" == 1 ]]; then
  cd "$work"
else
  cd "$work/repo"
  git init -q .
  git remote add origin git@host.test:acme/bench.git
fi

# Both commands must succeed before they are timed.
"$program" ops shop item get acme-1 n >/dev/null
curl -sf "$url/items/acme-1/n" >/dev/null

hyperfine --warmup 20 --min-runs 100 -N "$@" \
  --export-json "$work/results.json" \
  -n "curl -s" "curl -s $url/items/acme-1/n" \
  -n "leaf get" "$program ops shop item get acme-1 n" \
  -n "leaf get --dry-run" "$program ops shop item get acme-1 n --dry-run" \
  -n "describe" "$program ops shop describe" \
  -n "start-up only (--version)" "$program --version" \
  -n "git remote get-url origin" "git remote get-url origin"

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
