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
# earlier commit), that tree's program runs too (built in
# OSTREL_BENCH_BASELINE_BUILD, <build>-baseline by default), in the same
# hyperfine run. Builds take the lock file OSTREL_BENCH_LOCK when it is set.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-response}"
mb="${OSTREL_BENCH_MB:-50}"
data="${OSTREL_BENCH_DATA:-${TMPDIR:-/tmp}/ostrel-render-bench}"
bench_work_dir

mkdir -p "$data"
listing="$data/issues_$mb.json"
[[ -s "$listing" ]] || python3 "$root/bench/render/gen_issues.py" "$mb" "$listing"
www="$work/www/api/v1/repos/ostrel-bench/tools"
mkdir -p "$www"
ln -s "$listing" "$www/issues"

# The listing is served as JSON though its file has no extension.
bench_serve "$work/www" <<'PY'
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def guess_type(self, path): return "application/json"
handler = functools.partial(Handler, directory=sys.argv[1])
PY

build_program() { bench_build_program "$1" "$2" -DOSTREL_FORGE_HOST="$url"; }
bench_build_programs build_program

bench_private_home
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
echo "load average: $(bench_load_average)"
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
