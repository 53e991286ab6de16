#!/usr/bin/env bash
# A large response end to end: the forge's `issue list` leaf fetching a 50 MB
# listing from a local server and printing it through --query as JSON, side by
# side with `curl -s | jq` of the same URL and filter; then each one's peak
# resident set size against the size of the response.
#
#   bench/app/response.sh [hyperfine options...]     e.g. --runs 10
#
# The listing comes from bench/render/gen_issues.py (OSTREL_BENCH_MB, 50 by
# default). The program is the real forge surface built in Release in its own
# tree (build/bench-response by default) with the host pointing at the local
# server. With OSTREL_BENCH_BASELINE=<source tree> (a git worktree of an
# earlier commit), that tree's program runs too (<build>-baseline), in the
# same hyperfine run. Builds take the lock file OSTREL_BENCH_LOCK when it is
# set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${OSTREL_BENCH_BUILD:-$root/build/bench-response}"
baseline="${OSTREL_BENCH_BASELINE:-}"
jobs="${OSTREL_BENCH_JOBS:-2}"
mb="${OSTREL_BENCH_MB:-50}"
data="${OSTREL_BENCH_DATA:-${TMPDIR:-/tmp}/ostrel-render-bench}"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$data"
listing="$data/issues_$mb.json"
[[ -s "$listing" ]] || python3 "$root/bench/render/gen_issues.py" "$mb" "$listing"
www="$work/www/api/v1/repos/ostrel-bench/tools"
mkdir -p "$www"
ln -s "$listing" "$www/issues"

port_file="$work/port"
python3 - "$work/www" "$port_file" <<'PY' &
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def guess_type(self, path): return "application/json"
handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$port_file")"

locked() { if [[ -n "${OSTREL_BENCH_LOCK:-}" ]]; then flock "$OSTREL_BENCH_LOCK" "$@"; else "$@"; fi; }
build_program() {
  locked cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DOSTREL_FORGE_HOST="$url" >/dev/null
  locked cmake --build "$2" --target ostrel-kdl-write -j"$jobs" >/dev/null
}
programs=("after=$build/ostrel-kdl-write")
build_program "$root" "$build"
if [[ -n "$baseline" ]]; then
  build_program "$baseline" "$build-baseline"
  programs=("before=$build-baseline/ostrel-kdl-write" "${programs[@]}")
fi

mkdir -p "$work/home"
export HOME="$work/home" TRELK_CACHE_DIR="$work/cache" GIT_CEILING_DIRECTORIES="$work"
export FORGEJO_TOKEN=bench-token
unset CLAUDE_SESSION_ID OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC
cd "$work"

query="[?state=='open'].{n: number, t: title}"
jq_filter='[.[] | select(.state == "open") | {n: .number, t: .title}]'
leaf=(ops forgejo issue list ostrel-bench tools --output json --query "$query")
pipe="curl -s $url/api/v1/repos/ostrel-bench/tools/issues | jq '$jq_filter'"

# The outputs must agree before the times mean anything.
bash -c "$pipe" | jq -c . >"$work/want.json"
commands=(-n "curl -s | jq" "$pipe")
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  "$program" "${leaf[@]}" | jq -c . >"$work/got.json"
  cmp -s "$work/want.json" "$work/got.json" || { echo "$tag: the leaf's output differs from jq's" >&2; exit 1; }
  commands+=(-n "$tag: leaf --query --output json" "$program ${leaf[*]:0:9} \"$query\"")
done

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 10)
hyperfine --warmup 1 "${options[@]}" --export-json "$work/results.json" "${commands[@]}"

size=$(stat -L -c %s "$listing")
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo
echo "response: $size bytes"
python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
pipe = results.pop("curl -s | jq")
print(f"{'curl -s | jq':34s} {pipe*1000:8.1f} ms")
for name, mean in results.items():
    ratio = mean / pipe
    print(f"{name:34s} {mean*1000:8.1f} ms  {ratio:4.2f}x curl | jq (target <= 0.50: {'ok' if ratio <= 0.5 else 'OVER'})")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak resident set size (kB), and as a multiple of the response:"
jq_kb=$(peak jq "$jq_filter" "$listing")
echo "  jq on the file                    $jq_kb kB ($(python3 -c "print(f'{$jq_kb*1024/$size:.2f}')")x)"
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  kb=$(peak "$program" "${leaf[@]}")
  times=$(python3 -c "print(f'{$kb*1024/$size:.2f}')")
  verdict=$(python3 -c "print('ok' if $kb*1024/$size <= 3 else 'OVER')")
  printf '  %-32s  %s kB (%sx; target <= 3.00: %s)\n' "$tag: leaf" "$kb" "$times" "$verdict"
done
