#!/usr/bin/env bash
# Start-up at the process floor: the runs agents make thousands of times a day
# (--version, --help, describe, a dry run, one GET) side by side, in one
# hyperfine run, with what bounds them from below: a do-nothing C program, the
# same program linked with libcurl and libcrypto (nothing called), curl
# itself, and the git child that names the audit log. Prints each mean as a
# ratio of those and checks the targets:
#   --version, --help, describe, a leaf --dry-run   <= 0.5 x curl --version
#   --version                                       <= 4 x the do-nothing program
#   a granted GET leaf                              <= 1.5 x curl -s
# and the libraries each program makes the dynamic loader map (ldd).
#
#   bench/app/startup.sh [hyperfine options...]     e.g. --runs 300
#
# The machine is shared: the commands run in OSTREL_BENCH_ROUNDS rounds (3 by
# default), and each command's figures come from its quietest round (lowest
# mean), so that other work on the machine during one round does not decide.
#
# The program is built in Release in its own tree (build/bench-startup, or
# OSTREL_BENCH_BUILD), with the forge host pointing at a local server; with
# OSTREL_BENCH_BASELINE=<source tree> (a git worktree of an earlier commit),
# that tree's program runs too, in the same hyperfine run, built in
# OSTREL_BENCH_BASELINE_BUILD (<build>-baseline by default).
# Builds take the lock file OSTREL_BENCH_LOCK when it is set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${OSTREL_BENCH_BUILD:-$root/build/bench-startup}"
baseline="${OSTREL_BENCH_BASELINE:-}"
baseline_build="${OSTREL_BENCH_BASELINE_BUILD:-$build-baseline}"
jobs="${OSTREL_BENCH_JOBS:-2}"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The two small C programs: the floor of any dynamically linked process, and
# what linking libcurl and libcrypto adds to it before a line of code runs.
printf 'int main(void) { return 0; }\n' >"$work/nothing.c"
cc -O2 -o "$work/nothing" "$work/nothing.c"
cc -O2 -o "$work/nothing-curl" "$work/nothing.c" -Wl,--no-as-needed -lcurl -lcrypto

# The answer of the GET leaf: a small JSON object.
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
url="http://127.0.0.1:$(cat "$port_file")"

locked() { if [[ -n "${OSTREL_BENCH_LOCK:-}" ]]; then flock "$OSTREL_BENCH_LOCK" "$@"; else "$@"; fi; }
build_program() {
  locked cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DOSTREL_FORGE_HOST="$url" >/dev/null
  locked cmake --build "$2" --target ostrel-kdl-write -j"$jobs" >/dev/null
}
programs=("after=$build/ostrel-kdl-write")
build_program "$root" "$build"
if [[ -n "$baseline" ]]; then
  build_program "$baseline" "$baseline_build"
  programs=("before=$baseline_build/ostrel-kdl-write" "${programs[@]}")
fi

# A private home, in a repository with an origin remote, as agents run it.
mkdir -p "$work/home" "$work/repo"
export HOME="$work/home" GIT_CEILING_DIRECTORIES="$work" TRELK_CACHE_DIR="$work/cache"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export FORGEJO_TOKEN=bench-token
unset CLAUDE_SESSION_ID OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC OSTREL_KDL_WRITE_OPS_SIGNOZ_SPEC
cd "$work/repo"
git init -q .
git remote add origin git@host.test:acme/bench.git

leaf=(ops forgejo issue get ostrel-bench tools 7)
dry=(ops forgejo repo get ostrel-bench tools --dry-run)
get_url="$url/api/v1/repos/ostrel-bench/tools/issues/7"
# Every command must succeed before it is timed.
curl -sf "$get_url" >/dev/null
commands=(
  -n "nothing (C)" "$work/nothing"
  -n "nothing -lcurl -lcrypto (C)" "$work/nothing-curl"
  -n "curl --version" "curl --version"
  -n "git remote get-url origin" "git remote get-url origin"
  -n "curl -s" "curl -s $get_url"
)
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  for args in "--version" "--help" "ops forgejo describe" "${dry[*]}" "${leaf[*]}"; do
    # shellcheck disable=SC2086
    "$program" $args >/dev/null
  done
  commands+=(
    -n "$tag: --version" "$program --version"
    -n "$tag: --help" "$program --help"
    -n "$tag: describe" "$program ops forgejo describe"
    -n "$tag: leaf --dry-run" "$program ${dry[*]}"
    -n "$tag: leaf GET" "$program ${leaf[*]}"
  )
done

options=("$@")
[[ ${#options[@]} -eq 0 ]] && options=(--runs 100)
rounds="${OSTREL_BENCH_ROUNDS:-3}"
for round in $(seq "$rounds"); do
  echo "round $round of $rounds, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  hyperfine -N --warmup 20 "${options[@]}" --export-json "$work/results-$round.json" "${commands[@]}" \
    >"$work/hyperfine-$round.txt"
done

python3 - "$work"/results-*.json <<'PY'
import json, sys
results = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        if r["command"] not in results or r["mean"] < results[r["command"]]["mean"]:
            results[r["command"]] = r
mean = {name: r["mean"] * 1000 for name, r in results.items()}
nothing, curl_version, curl_get = mean["nothing (C)"], mean["curl --version"], mean["curl -s"]
# The median shows whether a mean was pulled up by other work on the machine.
print(f"{'command':34s} {'mean ms':>8s} {'± ms':>6s} {'median':>7s} {'x nothing':>10s} {'x curl --version':>17s}")
for name, r in results.items():
    print(f"{name:34s} {mean[name]:8.2f} {r['stddev']*1000:6.2f} {r['median']*1000:7.2f} "
          f"{mean[name]/nothing:10.2f} {mean[name]/curl_version:17.2f}")
print()
tags = sorted({name.split(":")[0] for name in mean if ":" in name}, reverse=True)
for tag in tags:
    checks = [(f"{tag}: {what} / curl --version", mean[f"{tag}: {what}"] / curl_version, 0.5)
              for what in ("--version", "--help", "describe", "leaf --dry-run")]
    checks.append((f"{tag}: --version / nothing", mean[f"{tag}: --version"] / nothing, 4.0))
    checks.append((f"{tag}: leaf GET / curl -s", mean[f"{tag}: leaf GET"] / curl_get, 1.5))
    for label, ratio, limit in checks:
        print(f"{label:40s} {ratio:5.2f} (target <= {limit:.2f}: {'ok' if ratio <= limit else 'OVER'})")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  echo "ldd, $tag ($(ldd "$program" | wc -l) lines):"
  ldd "$program" | sed 's/ (0x[0-9a-f]*)$//'
done
