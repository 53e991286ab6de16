#!/usr/bin/env bash
# Collections end to end: `issue list-all` paging through 20,000 issues in
# pages of 50 from a local server, side by side with a shell loop of `curl -s`
# fetching the same pages; then a cache hit of that listing printed as JSON,
# side by side with `cat` of the cached file and `jq .` of the same list as a
# file (the hit's output is checked to be the fetch's, byte for byte).
#
#   bench/app/actions.sh [hyperfine options...]     e.g. --runs 10
#
# The program is the real forge surface built in Release in its own tree
# (build/bench-actions by default), with the host pointing at the local server
# and the listing given a one-hour cache, so one build serves both figures.
# With OSTREL_BENCH_BASELINE=<source tree> (a git worktree of an earlier
# commit), that tree's program runs too (built in OSTREL_BENCH_BASELINE_BUILD,
# <build>-baseline by default), in the same hyperfine runs. With
# OSTREL_BENCH_HIT_ONLY=1 only the cache hit is timed.
# Builds take the lock file OSTREL_BENCH_LOCK when it is set.
set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-actions}"
OSTREL_DEPS_EXTRA=bench "$root/scripts/deps.sh"
bench_work_dir

items=20000
limit=50
bench_serve "$items" <<'PY'
import http.server, json, sys, urllib.parse
total = int(sys.argv[1])
issue = lambda n: {"number": n, "title": f"issue {n}", "state": "open", "body": "x" * 80,
                   "html_url": f"http://forge.test/ostrel-bench/tools/issues/{n}", "comments": n % 7}
pages = {}
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query)
        page, limit = int(q.get("page", ["1"])[0]), int(q.get("limit", ["50"])[0])
        key = (page, limit)
        if key not in pages:
            start = (page - 1) * limit + 1
            pages[key] = json.dumps([issue(n) for n in range(start, min(start + limit, total + 1))]).encode()
        body = pages[key]
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
handler = Handler
PY

# The forge policy with a cache on its listing action, built from the tree's
# own policy and description.
build_program() {
  local policy
  policy="$work/forgejo-cached-$(basename "$2").kdl"
  sed 's/^      as issues$/      as issues\n      cache "1h"/' "$1/src/app/surfaces/forgejo.kdl" >"$policy"
  grep -q 'cache "1h"' "$policy"
  bench_build_program "$1" "$2" -DOSTREL_FORGE_HOST="$url" \
    "-DOSTREL_PAIRS=$policy|$1/src/app/surfaces/forgejo.swagger.v1.json||OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC"
}
bench_build_programs build_program
program="${programs[-1]#*=}"

bench_private_home
cd "$work"

pages=$(( items / limit + 1 ))  # the last, empty page ends the listing
loop="$work/curl-loop.sh"
cat >"$loop" <<SH
for p in \$(seq 1 $pages); do curl -s "$url/api/v1/repos/ostrel-bench/tools/issues?limit=$limit&page=\$p"; done >/dev/null
SH

listing=(ops forgejo issue list-all ostrel-bench tools --output json)
"$program" "${listing[@]}" --no-cache >"$work/fetched.json"
count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/fetched.json")
[[ "$count" == "$items" ]] || { echo "list-all printed $count items, want $items" >&2; exit 1; }
"$program" "${listing[@]}" >/dev/null  # fills the cache
cached=$(ls "$TRELK_CACHE_DIR"/*.json)
# The list the entry holds, as a file of its own for jq.
python3 -c 'import base64, json, sys; sys.stdout.buffer.write(base64.b64decode(json.load(open(sys.argv[1]))["value"]))' \
  "$cached" >"$work/list.json"

fetches=() hits=()
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" each="${entry#*=}"
  "$each" "${listing[@]}" >"$work/hit.out"
  cmp -s "$work/fetched.json" "$work/hit.out" || { echo "$tag: the cache hit printed other bytes than the fetch" >&2; exit 1; }
  fetches+=(-n "$tag: list-all --no-cache" "$each ${listing[*]} --no-cache")
  hits+=(-n "$tag: list-all cache hit" "$each ${listing[*]}")
done

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 10)
if [[ -z "${OSTREL_BENCH_HIT_ONLY:-}" ]]; then
  hyperfine --warmup 1 "${options[@]}" --export-json "$work/fetch.json" \
    -n "curl loop ($pages pages)" "bash $loop" "${fetches[@]}"
fi
hyperfine --warmup 5 -N --min-runs 30 --export-json "$work/hit.json" \
  -n "cat cached file" "cat $cached" \
  -n "jq . list" "jq . $work/list.json" \
  "${hits[@]}"

python3 - "$work/fetch.json" "$work/hit.json" <<'PY'
import json, os, sys
if os.path.exists(sys.argv[1]):
    fetch = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
    loop = next(v for k, v in fetch.items() if k.startswith("curl loop"))
    for name, mean in fetch.items():
        if name.endswith("list-all --no-cache"):
            ratio = mean / loop
            print(f"{name} / curl loop = {ratio:.2f} (target <= 1.20): {'ok' if ratio <= 1.2 else 'OVER'}")
hit = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
cat, jq = hit.pop("cat cached file"), hit.pop("jq . list")
print(f"cat cached file {cat * 1000:.2f} ms, jq . list {jq * 1000:.2f} ms")
for name, mean in hit.items():
    extra = (mean - cat) * 1000
    ratio = mean / jq
    print(f"{name}: {mean * 1000:.2f} ms, {ratio:.3f} x jq . (target <= 0.30: {'ok' if ratio <= 0.3 else 'OVER'}), "
          f"{extra:.2f} ms over cat (target < 5 ms: {'ok' if extra < 5 else 'OVER'})")
PY
