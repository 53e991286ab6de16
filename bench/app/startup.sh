#!/usr/bin/env bash
# Start-up at the process floor: the runs agents make thousands of times a day
# (--version, --help, describe, a dry run, one GET) side by side, in one
# hyperfine run, with what bounds them from below: a do-nothing C program, the
# same program linked with libcurl and libcrypto (nothing called), curl
# itself, the git child that names the audit log, and a C program that only
# starts that child and waits for it. Prints each mean as a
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
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${OSTREL_BENCH_BUILD:-$root/build/bench-startup}"
bench_work_dir

# The small C programs: the floor of any dynamically linked process, what
# linking libcurl and libcrypto adds to it before a line of code runs, and the
# floor of a run that must wait for git's answer: start `git remote get-url
# origin` as the program does (posix_spawnp, its output through a pipe, the
# other two descriptors on /dev/null), read it to the end and reap it.
printf 'int main(void) { return 0; }\n' >"$work/nothing.c"
cc -O2 -o "$work/nothing" "$work/nothing.c"
cc -O2 -o "$work/nothing-curl" "$work/nothing.c" -Wl,--no-as-needed -lcurl -lcrypto
cat >"$work/git-only.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
int main(void) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char *argv[] = {"git", "remote", "get-url", "origin", 0};
  pid_t pid;
  if (posix_spawnp(&pid, "git", &actions, 0, argv, environ) != 0) return 1;
  close(out[1]);
  char buf[4096];
  while (read(out[0], buf, sizeof buf) > 0) {
  }
  int status;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
C
cc -O2 -o "$work/git-only" "$work/git-only.c"

# The answer of the GET leaf: a small JSON object.
answer="$work/www/api/v1/repos/ostrel-bench/tools/issues"
mkdir -p "$answer"
printf '{"number":7,"title":"widget","state":"open","labels":["red","blue"],"comments":2}\n' >"$answer/7"
bench_serve_dir "$work/www"

build_program() { bench_build_program "$1" "$2" -DOSTREL_FORGE_HOST="$url"; }
bench_build_programs build_program

# A private home, in a repository with an origin remote, as agents run it.
bench_private_home
bench_enter_repo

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
  -n "spawn git and wait (C)" "$work/git-only"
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
bench_rounds -N --warmup 20 "${options[@]}" "${commands[@]}"

python3 - "$work/results.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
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
    # What is left above the floor of any run that waits for git.
    floor = mean["spawn git and wait (C)"]
    print(f"{tag + ': --version / spawn git and wait':40s} {mean[f'{tag}: --version'] / floor:5.2f} "
          f"(the floor is {floor / nothing:.2f} x nothing)")
PY
echo "load average: $(bench_load_average)"
for entry in "${programs[@]}"; do
  tag="${entry%%=*}" program="${entry#*=}"
  echo "ldd, $tag ($(ldd "$program" | wc -l) lines):"
  ldd "$program" | sed 's/ (0x[0-9a-f]*)$//'
done
