#!/usr/bin/env bash
# Builds libFuzzer targets with AddressSanitizer and UBSan.
#
#   fuzz/build.sh [-j JOBS] [TARGET...]
#
# Without a TARGET, every target under fuzz/ is built. TARGET names a folder
# fuzz/TARGET whose target.sh declares, with paths relative to the repository
# root (globs allowed; paths hold no blanks):
#   COVERED   sources built with coverage: the entry point and the code under test
#   PLAIN     sources the target needs but does not explore (no coverage)
#   SEEDS     seed directories (used in place) and files (copied); missing ones are skipped
#   DICT      optional libFuzzer dictionary
#   LIBS      optional extra link flags, e.g. (-lyaml-cpp -lcrypto)
#   DEFINES   optional -D flags for the build settings the sources read
#   MAX_LEN   optional -max_len
#   FLAGS     optional extra libFuzzer flags, before the command line's own
#   make_seeds optional shell function filling the directory $1 with generated
#             seeds; called once, while that directory is empty
# fuzz/run.sh reads the last five when it runs a target.
#
# The project's C++23 needs g++ (the installed clang cannot compile
# std::expected against this standard library), so sources are compiled by g++
# with -fsanitize-coverage=trace-pc,trace-cmp and linked with clang's libFuzzer
# runtime: trace-cmp feeds libFuzzer directly, and gcc_coverage_shim.cpp turns
# the trace-pc calls, renamed here with objcopy, into the 8-bit edge counters
# libFuzzer reads.
#
# The build is one generated Makefile run with -j JOBS (default: every core):
# objects are rebuilt when their source or a header they include changes, and
# targets whose DEFINES agree share the objects of the sources they have in
# common. Everything but the entry points (the sources under fuzz/) is linked
# from an archive, so a module's files the target never calls cost nothing.
# Output goes to $OSTREL_FUZZ_DIR (default build/fuzz): TARGET/TARGET_fuzzer.
#
# Exit status 77 when the libFuzzer runtime is missing (a skip), unless CI is
# true: there it is a failure.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
if [[ ${1:-} == -j ]]; then
  jobs=$2
  shift 2
elif [[ ${1:-} == -j* ]]; then
  jobs=${1#-j}
  shift
fi
cd "$root"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for file in fuzz/*/target.sh; do targets+=("$(basename "$(dirname "$file")")"); done
fi
for target in "${targets[@]}"; do
  [[ -f fuzz/$target/target.sh ]] || { echo "no fuzz target $target (fuzz/$target/target.sh)" >&2; exit 2; }
done

# libFuzzer's runtime: $OSTREL_FUZZ_RUNTIME, else clang's, else where
# Debian's libclang-rt packages put it (only the archive is needed).
runtime=${OSTREL_FUZZ_RUNTIME:-}
if [[ -z $runtime ]] && command -v clang >/dev/null; then
  runtime="$(clang --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a"
fi
if [[ -z ${OSTREL_FUZZ_RUNTIME:-} && ! -f $runtime ]]; then
  runtime=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | sort -V | tail -n 1)
fi
if [[ ! -f $runtime ]]; then
  echo "libFuzzer runtime (libclang_rt.fuzzer-x86_64.a) not found${runtime:+ at $runtime}:" \
    "install libclang-rt-14-dev (scripts/deps.sh)" >&2
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi

export CONFORMANCE_DIR=${OSTREL_CONFORMANCE_DIR:-$root/../shared/conformance}
out=${OSTREL_FUZZ_DIR:-$root/build/fuzz}
mkdir -p "$out"
cxx=${CXX:-g++}
launcher=$(command -v ccache || true)
# Build settings that shared sources read, at their defaults; a target's own
# DEFINES come later and may set others.
base_defines="-DOSTREL_MAX_INPUT_BYTES=67108864"
common="-std=c++23 -g -O1 -Wall -Wextra -fno-omit-frame-pointer -fsanitize=address,undefined
        -fno-sanitize-recover=all -I$root/src -I$root/tests"
common=$(tr -s ' \n' '  ' <<<"$common")
coverage="-fsanitize-coverage=trace-pc,trace-cmp"

# The rules of one target, on standard output; `declared` names the objects
# whose rules an earlier target already wrote.
declare -A declared
rules_of() {  # target
  local target=$1
  local COVERED=() PLAIN=() LIBS=() DEFINES=()
  # shellcheck source=/dev/null
  source "fuzz/$target/target.sh"
  local defines="$base_defines ${DEFINES[*]}"
  # Objects are shared by the targets whose build settings agree.
  local flavour
  flavour=$(sha1sum <<<"$cxx $common $defines" | cut -c1-10)
  local dir="$out/obj/$flavour"
  local entry=() members=() src kind obj
  local -A listed=()
  for src in "${COVERED[@]}" "${PLAIN[@]}" fuzz/gcc_coverage_shim.cpp; do
    # A source listed twice is linked once, with coverage if it has any.
    [[ ${listed[$src]:-} ]] && continue
    listed[$src]=1
    kind=plain
    [[ " ${COVERED[*]} " == *" $src "* ]] && kind=cov
    obj="$dir/${src//\//_}.$kind.o"
    if [[ $src == fuzz/* ]]; then entry+=("$obj"); else members+=("$obj"); fi
    [[ ${declared[$obj]:-} ]] && continue
    declared[$obj]=1
    local flags="$common $defines"
    [[ $kind == cov ]] && flags+=" $coverage"
    # One shell line, so that the object is written under a name of its own
    # (two builds sharing it may both find it stale) and renamed when done.
    # Only covered objects call trace-pc, which objcopy renames.
    local rename=""
    [[ $kind == cov ]] && rename="objcopy --redefine-sym __sanitizer_cov_trace_pc=ostrel_cov_trace_pc \$\$tmp && "
    printf '%s: %s\n\t@mkdir -p %s && tmp=%s.tmp$$$$ && %s %s %s -MMD -MP -MT %s -MF %s -c %s -o $$tmp && %smv $$tmp %s\n' \
      "$obj" "$root/$src" "$dir" "$obj" "$launcher" "$cxx" "$flags" "$obj" "${obj%.o}.d" "$root/$src" "$rename" "$obj"
    printf -- '-include %s\n' "${obj%.o}.d"
  done
  local archive="$out/$target/code.a" binary="$out/$target/${target}_fuzzer"
  printf '%s: %s\n\t@mkdir -p %s\n\t@rm -f $@\n\t@ar rcs $@ $^\n' "$archive" "${members[*]}" "$out/$target"
  printf '%s: %s %s %s\n\t@%s %s %s %s %s %s %s -lpthread -o $@\n' \
    "$binary" "${entry[*]}" "$archive" "$runtime" \
    "$cxx" "$common" "$defines" "${entry[*]}" "$archive" "$runtime" "${LIBS[*]}"
  printf 'all: %s\n' "$binary"
}

# Written whole, then renamed: builds of the same targets may run side by side.
makefile="$out/$(tr ' ' '+' <<<"${targets[*]}").mk"
{
  printf '.PHONY: all\nall:\n\t@:\n.DELETE_ON_ERROR:\n'
  for target in "${targets[@]}"; do rules_of "$target"; done
} >"$makefile.$$"
mv "$makefile.$$" "$makefile"
make --no-print-directory -j"$jobs" -f "$makefile" all >&2
for target in "${targets[@]}"; do echo "$out/$target/${target}_fuzzer"; done
