# The output writers: YAML, YAML stream and JSON must read back as the input.
# Render and Eval need the JMESPath evaluator, which this target leaves out.
COVERED=(fuzz/render/render_fuzzer.cpp $(ls src/render/*.cpp | grep -vE '/(render|eval)\.cpp$'))
PLAIN=(src/json/*.cpp src/base/*.cpp tests/render/yaml_read_back.cpp)
SEEDS=(fuzz/render/seeds)
DICT=fuzz/render/render.dict
LIBS=(-lyaml-cpp)
MAX_LEN=4096
FLAGS=(-use_value_profile=1)
