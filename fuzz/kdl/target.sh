# The KDL parser in both dialects, with the canonical printer for round trips.
COVERED=(
  fuzz/kdl/parse_fuzzer.cpp
  src/kdl/byte_check.cpp src/kdl/chars.cpp src/kdl/grammar.cpp src/kdl/number.cpp src/kdl/position.cpp
  src/kdl/scanner.cpp src/kdl/string_literal.cpp src/kdl/value.cpp
)
PLAIN=(tests/kdl/canonical.cpp src/base/*.cpp)
SEEDS=(
  "$CONFORMANCE_DIR/kdl/input"
  "$CONFORMANCE_DIR/kdl/v1/input"
)
