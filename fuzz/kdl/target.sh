# Sources and seed corpora of the kdl fuzz target, read by fuzz/run.sh.
SOURCES=(
  fuzz/kdl/parse_fuzzer.cpp
  src/kdl/byte_check.cpp src/kdl/chars.cpp src/kdl/grammar.cpp src/kdl/number.cpp src/kdl/position.cpp
  src/kdl/scanner.cpp src/kdl/string_literal.cpp src/kdl/value.cpp
  tests/kdl/canonical.cpp
)
SEEDS=(
  "$CONFORMANCE_DIR/kdl/input"
  "$CONFORMANCE_DIR/kdl/v1/input"
)
