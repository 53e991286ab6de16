#include "render/formats.h"

#include <algorithm>

#include "json/encode.h"
#include "json/indent_encoded.h"
#include "render/header_words.h"
#include "render/table_draw.h"
#include "render/table_rows.h"
#include "render/text.h"
#include "render/yaml.h"

namespace ostrel::render {

bool IsValidOutput(std::string_view output) {
  return std::find(kValidOutputs.begin(), kValidOutputs.end(), output) != kValidOutputs.end();
}

namespace {
constexpr std::string_view kJsonIndent = "  ";
}  // namespace

Result<std::string> RenderJson(const json::Value& value) {
  auto encoded = json::EncodeIndent(value, kJsonIndent);
  if (!encoded) return FailPrefix("render json: ", encoded.error());
  encoded->push_back('\n');
  return encoded;
}

std::optional<std::string> RenderEncodedJson(std::string_view compact) {
  auto indented = json::IndentEncoded(compact, kJsonIndent);
  if (indented) indented->push_back('\n');
  return indented;
}

bool RenderEncodedJsonPieces(const json::TextPieces& compact, const json::LayoutPieces& out) {
  if (!json::IndentEncodedPieces(compact, kJsonIndent, out)) return false;
  if (out) out("\n");
  return true;
}

Result<std::string> RenderTable(const json::Value& value) {
  auto cells = TableRows(value);
  if (!cells) return std::unexpected(cells.error());
  if (cells->rows.empty()) return std::string();
  std::vector<std::string> headers;
  headers.reserve(cells->columns.size());
  for (const auto& column : cells->columns) headers.push_back(HeaderText(column));
  return DrawTable(std::move(headers), std::move(cells->rows));
}

Result<std::string> RenderValue(const json::Value& value, std::string_view output) {
  if (output.empty() || output == "yaml") return RenderYaml(value);
  if (output == "yaml-stream") return RenderYamlStream(value);
  if (output == "json") return RenderJson(value);
  if (output == "text") return RenderText(value);
  if (output == "table") return RenderTable(value);
  return Fail("unknown output " + std::string(output));
}

}  // namespace ostrel::render
