# The description loader (JSON and YAML, OpenAPI 3 and Swagger 2), then the
# reads mounting makes of what loads.
COVERED=(
  fuzz/openapi/load_fuzzer.cpp src/openapi/*.cpp
  src/engine/{resolve,wildcard,classify,candidates,words}.cpp
)
PLAIN=(src/json/*.cpp src/base/*.cpp src/kdl/value.cpp tests/openapi/reading.cpp)
SEEDS=(fuzz/openapi/seeds src/app/surfaces/*.json)
DICT=fuzz/openapi/openapi.dict
LIBS=(-lyaml-cpp)
MAX_LEN=16384
FLAGS=(-use_value_profile=1)
