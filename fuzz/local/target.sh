# Sources and seeds of the local fuzz target, read by fuzz/run.sh.
SOURCES=(
  fuzz/local/parsers_fuzzer.cpp
  src/local/base64.cpp src/local/rfc3339.cpp src/local/slug.cpp src/local/url_path.cpp
)
SEEDS=()
