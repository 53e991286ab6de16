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

std::string QueryPrefix(std::string_view query) { return "respfmt: jmespath " + Quote(query) + ": "; }

Result<jmespath::Expression> CompileQuery(std::string_view query) {
  auto compiled = jmespath::Expression::Compile(query);
  if (!compiled) return FailPrefix(QueryPrefix(query), compiled.error());
  return compiled;
}

}  // namespace

Status CheckRenderable(std::string_view query, std::string_view output) {
  if (auto known = CheckOutput(output); !known) return known;
  if (query.empty()) return {};
  auto compiled = CompileQuery(query);
  if (!compiled) return std::unexpected(compiled.error());
  return {};
}

Result<std::string> Render(std::string_view raw, std::string_view query, std::string_view output) {
  if (TrimSpace(raw).empty()) return std::string();
  if (auto known = CheckOutput(output); !known) return std::unexpected(known.error());
  auto decoded = DecodeFor(raw, query);
  if (!decoded) return FailPrefix("respfmt: parse response as json: ", decoded.error());
  return RenderDecoded(std::move(*decoded), query, output);
}

Result<Decoded> DecodeFor(std::string_view raw, std::string_view query) {
  if (!query.empty()) {
    auto compiled = jmespath::Expression::Compile(query);
    auto search = compiled ? jmespath::ElementSearch::Of(*compiled) : std::nullopt;
    if (search) {
      bool searching = true;
      bool decoded = json::ParseElements(raw, [&](json::Value&& element) {
        searching = searching && search->Add(element).has_value();
        return searching;
      });
      if (decoded && searching) {
        if (auto result = search->Finish()) return Decoded{std::move(*result), true};
      }
      // Not a list, not JSON, or a search that failed or outgrew its
      // allowance: the whole body is decoded and searched, which gives the
      // failure, or the result with the bound grown for the data.
    }
  }
  auto value = json::Parse(raw);
  if (!value) return std::unexpected(value.error());
  return Decoded{std::move(*value), false};
}

Result<std::string> RenderDecoded(Decoded decoded, std::string_view query, std::string_view output) {
  if (!decoded.searched) return RenderDecoded(std::move(decoded.value), query, output);
  if (auto known = CheckOutput(output); !known) return std::unexpected(known.error());
  auto out = RenderValue(decoded.value, output);
  if (!out) return FailPrefix("respfmt: ", out.error());
  return out;
}

Result<std::string> RenderDecoded(json::Value value, std::string_view query, std::string_view output) {
  if (auto known = CheckOutput(output); !known) return std::unexpected(known.error());
  if (!query.empty()) {
    auto compiled = CompileQuery(query);
    if (!compiled) return std::unexpected(compiled.error());
    auto projected = compiled->Search(value);
    if (!projected) return FailPrefix(QueryPrefix(query), projected.error());
    value = std::move(*projected);
  }
  auto out = RenderValue(value, output);
  if (!out) return FailPrefix("respfmt: ", out.error());
  return out;
}

}  // namespace ostrel::render
