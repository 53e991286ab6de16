#!/usr/bin/env bash
# The MCP server at network speed, on the real forge surface against a local
# HTTP server:
#   - 1,000 sequential GET tools/calls (`ops forgejo issue get`, one issue
#     each) on one server process, made by a compiled client
#     (bench/mcp/calls.cpp), side by side in one hyperfine run with one curl
#     process fetching the same 1,000 URLs over one connection; the server
#     once inside a git repository and once outside one. Every call writes
#     its audit line.
#   - tools/list of the forge surface: its time on one server (median over
#     200 requests) and its size in bytes, for each program.
#
#   bench/mcp/run.sh [hyperfine options...]      e.g. --runs 5
#
# The program is built in Release in its own tree (build/bench-mcp by default)
# with the forge host pointing at the local server. With
# OSTREL_BENCH_BASELINE=<source tree> (an earlier commit, checked out), that
# tree's program runs too (built in OSTREL_BENCH_BASELINE_BUILD,
# <build>-baseline by default), in the same hyperfine run. Builds take the
# lock file OSTREL_BENCH_LOCK when it is set. OSTREL_BENCH_CALLS changes the
# number of calls (1000).
set -euo pipefail
# shellcheck source=SCRIPTDIR/../app/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../app/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-mcp}"
calls="${OSTREL_BENCH_CALLS:-1000}"
bench_work_dir

# One small issue for every path, over HTTP/1.1 so that connections stay
# open, and without Nagle's delay: the headers and the body go out in two
# writes, and the second would wait for the client's delayed ACK.
bench_serve <<'PY'
import http.server
class handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def log_message(self, *a): pass
    def do_GET(self):
        number = self.path.rsplit("/", 1)[-1]
        body = ('{"number":%s,"title":"issue %s","state":"open","user":{"login":"ostrel-bench"}}' % (number, number)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
PY

build_program() { bench_build_program "$1" "$2" -DOSTREL_FORGE_HOST="$url"; }
bench_build_programs build_program

bench_private_home
bench_enter_repo
mkdir -p "$work/outside"

# The client of the server (bench/mcp/calls.cpp): starts it in a directory,
# makes the calls one after another, and checks every answer. It is compiled,
# as curl is: a client in an interpreter would time its own start and its
# work on every answer, not the server's.
c++ -O2 -std=c++20 -o "$work/calls" "$root/bench/mcp/calls.cpp"

# tools/list: the median time of one request, and the size of the answer.
cat >"$work/list.py" <<'PY'
import json, statistics, subprocess, sys, time
program = sys.argv[1]
# Buffered both ways: an unbuffered pipe would read a 60 KiB answer a byte at
# a time, and the client's reads would be what is measured.
server = subprocess.Popen([program, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
meta = {"io.modelcontextprotocol/protocolVersion": "2026-07-28", "io.modelcontextprotocol/clientCapabilities": {}}
def request(n, method, params):
    server.stdin.write((json.dumps({"jsonrpc": "2.0", "id": n, "method": method, "params": params}) + "\n").encode())
    server.stdin.flush()
    line = server.stdout.readline()
    return line, json.loads(line)
request(0, "initialize", {"protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}})
times = []
for n in range(1, 201):
    start = time.perf_counter()
    line, answer = request(n, "tools/list", {})
    times.append(time.perf_counter() - start)
tools = answer["result"]["tools"]
session = len(json.dumps(answer["result"], separators=(",", ":")).encode())
stateless = None
line, answer = request(999, "tools/list", {"_meta": meta})
if "result" in answer:
    stateless = len(json.dumps(answer["result"], separators=(",", ":")).encode())
server.stdin.close()
server.wait()
described = sum(1 for t in tools if t["description"].count(" ") > 1)
surfaces = {}
for t in tools:
    surface = "_".join(t["name"].split("_")[:2])
    surfaces.setdefault(surface, []).append(t)
sizes = {s: [len(ts), len(json.dumps({"tools": ts}, separators=(",", ":")).encode())] for s, ts in surfaces.items()}
print(json.dumps({"tools": len(tools), "median_ms": statistics.median(times) * 1000,
                  "session_bytes": session, "stateless_bytes": stateless, "described": described,
                  "surfaces": sizes}))
PY

curl_cmd="curl -s $url/api/v1/repos/ostrel-bench/tools/issues/[1-$calls]"
commands=(-n "curl, one connection" "$curl_cmd")
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  "$work/calls" "$program" "$work/repo" 3  # the program answers before it is timed
  commands+=(-n "$tag: mcp, in a repository" "$work/calls $program $work/repo $calls")
  commands+=(-n "$tag: mcp, outside one" "$work/calls $program $work/outside $calls")
done

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 5)
bench_rounds --warmup 1 "${options[@]}" "${commands[@]}"
cat "$work"/hyperfine-*.txt

echo
echo "$calls sequential GETs (quietest of the rounds):"
python3 - "$work/results.json" "$calls" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
calls = int(sys.argv[2])
curl = results.pop("curl, one connection")
print(f"| {'command':34s} | {'total':>9s} | {'per call':>9s} | {'x curl':>6s} |")
print(f"|{'-'*36}|{'-'*11}|{'-'*11}|{'-'*8}|")
for name, mean in [("curl, one connection", curl), *results.items()]:
    print(f"| {name:34s} | {mean*1000:7.0f}ms | {mean/calls*1e6:7.0f}us | {mean/curl:6.2f} |")
PY

echo
echo "tools/list of the forge surface:"
echo "| program | tools | median time | session answer | stateless answer | by surface (tools, bytes) |"
echo "|---|---|---|---|---|---|"
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  python3 "$work/list.py" "$program" | python3 -c '
import json, sys
r = json.load(sys.stdin)
stateless = "%d bytes" % r["stateless_bytes"] if r["stateless_bytes"] else "(not served)"
surfaces = ", ".join("%s: %d, %d" % (s, n, b) for s, (n, b) in sorted(r["surfaces"].items()))
print("| %s | %d | %.3f ms | %d bytes | %s | %s |" % (sys.argv[1], r["tools"], r["median_ms"], r["session_bytes"], stateless, surfaces))' "$tag"
done
echo "load average: $(bench_load_average)"
