# The YAML reader of API descriptions: any bytes load or fail, and alias
# expansion stays within its bounds (the node budget and the size written out).
COVERED=(fuzz/yaml/yaml_fuzzer.cpp src/openapi/yaml_to_json.cpp)
PLAIN=(src/json/*.cpp src/base/*.cpp)
SEEDS=(fuzz/openapi/seeds/openapi3.yaml)
DICT=fuzz/yaml/yaml.dict
LIBS=(-lyaml-cpp)
MAX_LEN=4096
FLAGS=(-use_value_profile=1)

# Documents whose aliases multiply: nested lists of aliases (each level ten
# times the last), one large anchored scalar aliased many times, and aliases
# inside mappings and flow collections.
make_seeds() {
  local dir=$1
  {
    echo 'a: &a ["x","x","x","x","x","x","x","x","x","x"]'
    local prev=a
    for level in b c d e f g h i; do
      echo "$level: &$level [*$prev,*$prev,*$prev,*$prev,*$prev,*$prev,*$prev,*$prev,*$prev,*$prev]"
      prev=$level
    done
  } >"$dir/laughs.yaml"
  {
    printf 'big: &big "'
    head -c 2000 /dev/zero | tr '\0' 'x'
    printf '"\nmany: ['
    for _ in $(seq 1 100); do printf '*big, '; done
    printf '*big]\n'
  } >"$dir/large_scalar.yaml"
  cat >"$dir/mapping_aliases.yaml" <<'YAML'
openapi: 3.0.3
info: &info {title: t, version: "1"}
paths:
  /a: &path
    get: {operationId: a, responses: {"200": {description: ok}}}
  /b: *path
x-copies: [*info, *info, {k: *info}]
YAML
}
