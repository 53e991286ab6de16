#!/usr/bin/env bash
# Installs what is missing, makes an optimised build of everything the install
# rules name (both programs, their manual pages and completion scripts) and runs
# the program on its embedded surfaces. Extra arguments go to the program;
# without any, it prints the reference (describe) of both embedded surfaces.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="${OSTREL_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# Progress goes to standard error: standard output is the program's alone.
cmake --build "$build" -j"$(nproc)" >&2
if [[ $# -gt 0 ]]; then
  exec "$build/ostrel-kdl-write" "$@"
fi
# The main job: the reference of every embedded surface, as an agent reads it.
"$build/ostrel-kdl-write" --version
for surface in forgejo signoz; do
  "$build/ostrel-kdl-write" ops "$surface" describe
done
echo "run.sh: built $build/ostrel-kdl-write and $build/loomwright;" \
  "\`cmake --install $build --prefix ~/.local\` puts them in ~/.local/bin" >&2
