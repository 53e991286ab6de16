#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# A no-op when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  # JSON under json::Value, YAML descriptions, libcurl's header (the library
  # itself is opened at run time), and the test servers (with the gzip of
  # their compressed answers).
  nlohmann-json3-dev libyaml-cpp-dev libcurl4-openssl-dev
  libcpp-httplib-dev zlib1g-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  git jq python3
  # The Debian package: dpkg-shlibdeps computes its dependencies, CPack asks
  # file which installed files are programs, help2man writes the manual
  # pages, and the package test has lintian check the package.
  dpkg-dev file help2man lintian
  # The shells whose completion scripts the tests run.
  zsh fish
  # libFuzzer's runtime: the tests build and briefly run every fuzz target.
  libclang-rt-14-dev
)
if [[ "${OSTREL_DEPS_EXTRA:-}" == bench ]]; then
  packages+=(hyperfine jp clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "deps: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
