#include "render/table_rows.h"

#include <algorithm>
#include <string_view>

#include "render/text.h"

namespace ostrel::render {

namespace {

// The type names the table's messages use for the first row.
std::string_view TypeName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "<nil>";
    case json::Kind::Bool: return "bool";
    case json::Kind::Number: return "float64";
    case json::Kind::String: return "string";
    case json::Kind::Array: return "[]interface {}";
    case json::Kind::Object: return "map[string]interface {}";
  }
  return "";
}

std::vector<std::string> UnionOfKeys(const json::Array& rows) {
  std::vector<std::string> keys;
  for (const auto& row : rows) {
    for (const auto& [key, value] : row.as_object()) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

Result<TableCells> RowsFromMaps(const json::Array& rows) {
  for (const auto& row : rows) {
    if (!row.is_object()) return Fail("--output table rows must be uniform; mixed types not supported");
  }
  TableCells table{UnionOfKeys(rows), {}};
  table.rows.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<std::string> cells(table.columns.size());
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const json::Value* member = row.as_object().Find(table.columns[c]);
      if (member == nullptr) continue;
      if (auto st = AppendScalarString(cells[c], *member); !st) return std::unexpected(st.error());
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

Result<TableCells> RowsFromLists(const json::Array& rows) {
  size_t width = rows.front().as_array().size();
  for (const auto& row : rows) {
    if (!row.is_array() || row.as_array().size() != width) {
      return Fail("--output table rows must be uniform-width lists");
    }
  }
  TableCells table;
  for (size_t c = 0; c < width; ++c) table.columns.push_back("col" + std::to_string(c));
  table.rows.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<std::string> cells(width);
    for (size_t c = 0; c < width; ++c) {
      if (auto st = AppendScalarString(cells[c], row.as_array()[c]); !st) return std::unexpected(st.error());
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

}  // namespace

Result<TableCells> TableRows(const json::Value& value) {
  if (!value.is_array()) return Fail("--output table requires a list at the projection root");
  const json::Array& rows = value.as_array();
  if (rows.empty()) return TableCells{};
  const json::Value& first = rows.front();
  if (first.is_object()) return RowsFromMaps(rows);
  if (first.is_array()) return RowsFromLists(rows);
  return Fail("--output table requires list rows to be maps or lists, got " + std::string(TypeName(first)));
}

}  // namespace ostrel::render
