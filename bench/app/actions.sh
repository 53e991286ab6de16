#!/usr/bin/env bash
# Collections end to end: `issue list-all` paging through 20,000 issues in
# pages of 50 from a local server, side by side with a shell loop of `curl -s`
# fetching the same pages; then a cache hit of that listing against `cat` of
# the cached file.
#
#   bench/app/actions.sh [hyperfine options...]     e.g. --runs 10
#
# The program is the real forge surface built in Release in its own tree
# (build/bench-actions by default), with the host pointing at the local server
# and the listing given a one-hour cache, so one build serves both figures.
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

# The forge policy with a cache on its listing action.
policy="$work/forgejo-cached.kdl"
sed 's/^      as issues$/      as issues\n      cache "1h"/' "$root/src/app/surfaces/forgejo.kdl" >"$policy"
grep -q 'cache "1h"' "$policy"
pairs="$policy|$root/src/app/surfaces/forgejo.swagger.v1.json||OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC"
bench_build_program "$root" "$build" -DOSTREL_FORGE_HOST="$url" "-DOSTREL_PAIRS=$pairs"
program="$build/ostrel-kdl-write"

bench_private_home
cd "$work"

pages=$(( items / limit + 1 ))  # the last, empty page ends the listing
loop="$work/curl-loop.sh"
cat >"$loop" <<SH
for p in \$(seq 1 $pages); do curl -s "$url/api/v1/repos/ostrel-bench/tools/issues?limit=$limit&page=\$p"; done >/dev/null
SH

listing=(ops forgejo issue list-all ostrel-bench tools --output json)
count=$("$program" "${listing[@]}" --no-cache | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
[[ "$count" == "$items" ]] || { echo "list-all printed $count items, want $items" >&2; exit 1; }
"$program" "${listing[@]}" >/dev/null  # fills the cache
cached=$(ls "$TRELK_CACHE_DIR"/*.json)

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 10)
hyperfine --warmup 1 "${options[@]}" --export-json "$work/fetch.json" \
  -n "curl loop ($pages pages)" "bash $loop" \
  -n "list-all --no-cache" "$program ${listing[*]} --no-cache"
hyperfine --warmup 5 -N --min-runs 100 --export-json "$work/hit.json" \
  -n "cat cached file" "cat $cached" \
  -n "list-all cache hit" "$program ${listing[*]}"

python3 - "$work/fetch.json" "$work/hit.json" <<'PY'
import json, sys
fetch = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
hit = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
loop = next(v for k, v in fetch.items() if k.startswith("curl loop"))
ratio = fetch["list-all --no-cache"] / loop
print(f"list-all / curl loop = {ratio:.2f} (target <= 1.20): {'ok' if ratio <= 1.2 else 'OVER'}")
extra = (hit["list-all cache hit"] - hit["cat cached file"]) * 1000
print(f"cache hit - cat = {extra:.2f} ms (target < 5 ms): {'ok' if extra < 5 else 'OVER'}")
PY
