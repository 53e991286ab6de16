#include "render/render.h"

#include "base/quote.h"
#include "base/strings.h"
#include "jmespath/jmespath.h"
#include "json/parse.h"
#include "render/formats.h"

namespace ostrel::render {

namespace {

// An empty name is the default format.
Status CheckOutput(std::string_view output) {
  if (output.empty() || IsValidOutput(output)) return {};
  return Fail("respfmt: unknown output " + Quote(output) + " (want yaml | yaml-stream | json | text | table)");
}

}  // namespace

Result<std::string> Render(std::string_view raw, std::string_view query, std::string_view output) {
  if (TrimSpace(raw).empty()) return std::string();
  if (auto known = CheckOutput(output); !known) return std::unexpected(known.error());
  auto value = json::Parse(raw);
  if (!value) return FailPrefix("respfmt: parse response as json: ", value.error());
  return RenderDecoded(std::move(*value), query, output);
}

Result<std::string> RenderDecoded(json::Value value, std::string_view query, std::string_view output) {
  if (auto known = CheckOutput(output); !known) return std::unexpected(known.error());
  if (!query.empty()) {
    auto projected = jmespath::Search(query, value);
    if (!projected) return FailPrefix("respfmt: jmespath " + Quote(query) + ": ", projected.error());
    value = std::move(*projected);
  }
  auto out = RenderValue(value, output);
  if (!out) return FailPrefix("respfmt: ", out.error());
  return out;
}

}  // namespace ostrel::render
