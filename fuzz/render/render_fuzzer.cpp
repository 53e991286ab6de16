// Fuzz target for the output writers. The input is a JSON document; every
// document that parses must
//   - render as YAML that yaml-cpp reads back as the same value, with no plain
//     scalar a YAML 1.1 reader would take for another type;
//   - render as a YAML stream whose documents are the list's elements;
//   - render as JSON that parses back as the same value;
//   - render as text and as a table (or be refused) without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/parse.h"
#include "render/formats.h"
#include "render/yaml.h"
#include "render/yaml_read_back.h"

namespace {

[[noreturn]] void Fault(const char* what, std::string_view rendered, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n--- rendered ---\n%.*s\n", what, detail.c_str(), static_cast<int>(rendered.size()),
               rendered.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  auto value = json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;

  std::string yaml = render::RenderYaml(*value);
  auto back = render::yamlcheck::ReadYaml(yaml);
  if (!back.problem.empty()) Fault("yaml read-back problem", yaml, back.problem);
  if (!render::yamlcheck::SameValue(back.value, *value)) Fault("yaml reads back as another value", yaml, "");

  if (value->is_array()) {
    std::string stream = render::RenderYamlStream(*value);
    auto docs = render::yamlcheck::ReadYamlStream(stream);
    if (!docs.problem.empty()) Fault("yaml-stream read-back problem", stream, docs.problem);
    if (!render::yamlcheck::SameValue(docs.value, *value)) Fault("yaml-stream reads back as other values", stream, "");
  }

  if (auto json_text = render::RenderJson(*value)) {
    auto reparsed = json::Parse(*json_text);
    if (!reparsed) Fault("json output does not parse", *json_text, reparsed.error().Text());
    if (!render::yamlcheck::SameValue(*reparsed, *value)) Fault("json reads back as another value", *json_text, "");
  }

  (void)render::RenderValue(*value, "text");
  (void)render::RenderValue(*value, "table");
  return 0;
}
