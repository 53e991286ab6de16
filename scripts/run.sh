#!/usr/bin/env bash
# Installs what is missing, makes an optimised build and runs the program on its
# embedded surfaces. Extra arguments go to the program (default: describe both surfaces).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="${OSTREL_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ostrel-kdl-write -j"$(nproc)" >/dev/null
if [[ $# -eq 0 ]]; then
  set -- --version
fi
exec "$build/ostrel-kdl-write" "$@"
