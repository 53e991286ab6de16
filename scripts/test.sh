#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite (extra arguments go
# to ctest); after CTest's summary, the reason each skipped test gave.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="${OSTREL_TEST_BUILD_DIR:-$root/build/test}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_BUILD_TESTS=ON -DOSTREL_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@" | tee "$summary" || status=$?
# CTest names the skipped tests but not why they skipped: their reasons, from
# the log of this run.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$summary")
if [[ -n $skipped ]]; then
  echo
  echo "Why they skipped:"
  awk -f "$root/scripts/skip_reasons.awk" <(echo "$skipped") Testing/Temporary/LastTest.log
fi
exit "$status"
