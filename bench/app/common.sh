# shellcheck shell=bash disable=SC2034  # the variables set here are read by the scripts that source it
# The set-up the side-by-side scripts in bench/app share, sourced by each:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#
# Sourcing it sets
#   root   the source tree the scripts belong to
#   jobs   build jobs, OSTREL_BENCH_JOBS (2 by default)
# and defines the functions below; it runs nothing else.
#
#   bench_work_dir
#       Sets work to a fresh temporary directory and server_pid to none; both
#       the directory and the local server, once one runs, go on exit.
#   bench_serve ARG... <<'PY' ... PY
#       Starts the Python program on standard input as the local server, on
#       127.0.0.1 at a port of the system's choosing. The program defines
#       `handler` (a request handler class or factory) and reads ARG... as
#       sys.argv[1:]; listening is added here. Sets server_pid, and url
#       (http://127.0.0.1:PORT) once the server listens.
#   bench_serve_dir DIR
#       bench_serve of the files under DIR as they are (HTTP/1.0, no logging).
#   bench_locked COMMAND...
#       Runs COMMAND under the lock file OSTREL_BENCH_LOCK when it is set, so
#       builds on a machine shared by builders take turns.
#   bench_build_program SOURCE TREE [CMAKE_ARG...]
#       Configures SOURCE in TREE as Release with the CMAKE_ARGs and builds
#       the program there, both under the lock. A tree already built with the
#       same settings rebuilds nothing; a new forge host or pairs recompile
#       only the unit that holds the embedded pairs.
#   bench_build_programs BUILDER
#       Runs BUILDER "$root" "$build" (build is the caller's tree), and with
#       OSTREL_BENCH_BASELINE=<source tree> (a git worktree of an earlier
#       commit) BUILDER <that tree> <OSTREL_BENCH_BASELINE_BUILD, or
#       $build-baseline> too. Sets programs to ("after=PATH"), preceded by
#       "before=PATH" with a baseline, for runs side by side.
#   bench_private_home
#       Exports a private HOME (for the audit log), TRELK_CACHE_DIR and git
#       configuration under $work, GIT_CEILING_DIRECTORIES=$work so no
#       repository is found above it, and FORGEJO_TOKEN; unsets
#       CLAUDE_SESSION_ID and the description override variables, so nothing
#       of the caller's environment decides what runs.
#   bench_enter_repo
#       Changes into $work/repo, a new git repository with an origin remote,
#       as agents run the program (after bench_private_home).
#   bench_rounds HYPERFINE_ARG...
#       The machine is shared: runs hyperfine with the arguments in
#       OSTREL_BENCH_ROUNDS rounds (3 by default), each round's own output in
#       $work/hyperfine-N.txt, and writes $work/results.json, hyperfine's
#       export format with each command's quietest round (lowest mean), so
#       that other work on the machine during one round does not decide.
#   bench_load_average
#       Prints the 1, 5 and 15 minute load averages.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
jobs="${OSTREL_BENCH_JOBS:-2}"

bench_cleanup() {
  if [[ -n "${server_pid:-}" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

bench_work_dir() {
  work="$(mktemp -d)"
  server_pid=""
  trap bench_cleanup EXIT
}

bench_serve() {
  local program port_file="$work/port"
  program="$(cat)
import http.server, sys
server = http.server.ThreadingHTTPServer((\"127.0.0.1\", 0), handler)
open(sys.argv[-1], \"w\").write(str(server.server_address[1]))
server.serve_forever()"
  python3 -c "$program" "$@" "$port_file" &
  server_pid=$!
  for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.05; done
  [[ -s "$port_file" ]] || { echo "the local server did not start" >&2; return 1; }
  url="http://127.0.0.1:$(cat "$port_file")"
}

bench_serve_dir() {
  bench_serve "$1" <<'PY'
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *a: None
PY
}

bench_locked() {
  if [[ -n "${OSTREL_BENCH_LOCK:-}" ]]; then flock "$OSTREL_BENCH_LOCK" "$@"; else "$@"; fi
}

bench_build_program() {
  local source="$1" tree="$2"
  shift 2
  bench_locked cmake -S "$source" -B "$tree" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  bench_locked cmake --build "$tree" --target ostrel-kdl-write -j"$jobs" >/dev/null
}

bench_build_programs() {
  local builder="$1"
  programs=("after=$build/ostrel-kdl-write")
  "$builder" "$root" "$build"
  if [[ -n "${OSTREL_BENCH_BASELINE:-}" ]]; then
    local baseline_build="${OSTREL_BENCH_BASELINE_BUILD:-$build-baseline}"
    "$builder" "$OSTREL_BENCH_BASELINE" "$baseline_build"
    programs=("before=$baseline_build/ostrel-kdl-write" "${programs[@]}")
  fi
}

bench_private_home() {
  mkdir -p "$work/home"
  export HOME="$work/home" GIT_CEILING_DIRECTORIES="$work" TRELK_CACHE_DIR="$work/cache"
  export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
  export FORGEJO_TOKEN=bench-token
  unset CLAUDE_SESSION_ID OSTREL_KDL_WRITE_OPS_FORGEJO_SPEC OSTREL_KDL_WRITE_OPS_SIGNOZ_SPEC \
    OSTREL_KDL_WRITE_OPS_BENCH_SPEC
}

bench_enter_repo() {
  mkdir -p "$work/repo"
  cd "$work/repo" || return
  git init -q .
  git remote add origin git@host.test:acme/bench.git
}

bench_rounds() {
  local rounds="${OSTREL_BENCH_ROUNDS:-3}" round
  for round in $(seq "$rounds"); do
    echo "round $round of $rounds, load average: $(bench_load_average)"
    hyperfine --export-json "$work/results-$round.json" "$@" >"$work/hyperfine-$round.txt"
  done
  python3 - "$work/results.json" "$work"/results-*.json <<'PY'
import json, sys
quietest = {}
for path in sys.argv[2:]:
    for r in json.load(open(path))["results"]:
        if r["command"] not in quietest or r["mean"] < quietest[r["command"]]["mean"]:
            quietest[r["command"]] = r
json.dump({"results": list(quietest.values())}, open(sys.argv[1], "w"))
PY
}

bench_load_average() {
  cut -d' ' -f1-3 /proc/loadavg
}
