#!/usr/bin/env bash
# Speed and memory of rendering large responses.
#
#   bench/render/run.sh [BUILD_DIR]
#
# Builds the render_file driver (Release, -DOSTREL_BUILD_BENCH=ON), generates
# forge-like issue lists of 1, 10 and 50 MB, then
#   1. times the filter [?state=='open'].{n: number, t: title} printed as JSON
#      on 50 MB against jq and jp with hyperfine, and prints each tool's peak
#      resident set size from /usr/bin/time -v;
#   2. times rendering the whole document as YAML, as a table and as text at
#      1, 10 and 50 MB, to show the time grows linearly with the size.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${1:-$root/build/bench}"
data="${OSTREL_BENCH_DATA:-${TMPDIR:-/tmp}/ostrel-render-bench}"
runs="${OSTREL_BENCH_RUNS:-5}"
mkdir -p "$data"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target render_file -j2 >/dev/null
driver="$build/bench/render/render_file"

for mb in 1 10 50; do
  [ -s "$data/issues_$mb.json" ] || python3 "$root/bench/render/gen_issues.py" "$mb" "$data/issues_$mb.json"
done
big="$data/issues_50.json"
query="[?state=='open'].{n: number, t: title}"
jq_filter='[.[] | select(.state == "open") | {n: .number, t: .title}]'

echo "== filter and print JSON, $(du -h "$big" | cut -f1) input"
hyperfine --warmup 1 --runs "$runs" -N \
  -n render_file "$driver $big \"$query\" json" \
  -n jq "jq '$jq_filter' $big" \
  -n jp "jp -f $big \"$query\""

# The three outputs must agree before the times mean anything.
"$driver" "$big" "$query" json | jq -c . > "$data/out_render.json"
jq -c "$jq_filter" "$big" > "$data/out_jq.json"
jp -f "$big" "$query" | jq -c . > "$data/out_jp.json"
cmp "$data/out_render.json" "$data/out_jq.json" && cmp "$data/out_render.json" "$data/out_jp.json" &&
  echo "outputs agree"

echo "== peak memory (max resident set size), input $(stat -c %s "$big") bytes"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2 " kB"}'; }
echo "render_file: $(peak "$driver" "$big" "$query" json)"
echo "jq:          $(peak jq "$jq_filter" "$big")"
echo "jp:          $(peak jp -f "$big" "$query")"
echo "render_file yaml: $(peak "$driver" "$big" "" yaml)"
echo "render_file table: $(peak "$driver" "$big" "[].{n: number, t: title, s: state, c: created_at}" table)"

echo "== whole document as yaml, table and text at 1, 10 and 50 MB"
for output in yaml text; do
  hyperfine --warmup 1 --runs "$runs" -N \
    -n "$output 1MB" "$driver $data/issues_1.json \"\" $output" \
    -n "$output 10MB" "$driver $data/issues_10.json \"\" $output" \
    -n "$output 50MB" "$driver $data/issues_50.json \"\" $output"
done

hyperfine --warmup 1 --runs "$runs" -N \
  -n "table 1MB" "$driver $data/issues_1.json \"\" table" \
  -n "table 10MB" "$driver $data/issues_10.json \"\" table" \
  -n "table 50MB" "$driver $data/issues_50.json \"\" table"
