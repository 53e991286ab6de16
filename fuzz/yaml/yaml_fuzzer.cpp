// libFuzzer target for the YAML reader of API descriptions. Any bytes must
// load or fail with an error, never a crash, a hang or a sanitizer report;
// and what aliases unfold must stay within the reader's bounds: no more
// nodes than its budget for the text, no more text than the size it allows
// written out. A small size bound here lets short inputs reach it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.h"
#include "openapi/yaml_to_json.h"

namespace {

using namespace ostrel;

constexpr uint64_t kMaxBytes = 256 * 1024;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

struct Size {
  uint64_t nodes = 0;
  uint64_t text = 0;  // string values and keys, which come from the document's scalars
};

void Measure(const json::Value& v, Size& size) {
  ++size.nodes;
  if (v.is_string()) size.text += v.as_string().size();
  if (v.is_array()) {
    for (const auto& item : v.as_array()) Measure(item, size);
  }
  if (v.is_object()) {
    for (const auto& [key, member] : v.as_object()) {
      size.text += key.size();
      Measure(member, size);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = openapi::YamlToJson(text, kMaxBytes);
  if (!value) {
    Check(!value.error().Text().empty(), "an error without a text");
    return 0;
  }
  Size built;
  Measure(*value, built);
  Check(built.nodes <= text.size() * 4 + 4096, "more nodes than the budget");
  Check(built.text <= kMaxBytes, "more text than the size bound");
  return 0;
}
