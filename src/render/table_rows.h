// Turning a list into the cells of a table: a list of objects gives one column
// per member name (the union over all rows), a list of lists one column per
// position. Rows must be uniform.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::render {

struct TableCells {
  std::vector<std::string> columns;          // names, before they become headers
  std::vector<std::vector<std::string>> rows;  // one cell per column, untrimmed
};

// Fails with the table's own messages when the value is not a list or its
// rows are not uniform. An empty list gives no columns and no rows.
Result<TableCells> TableRows(const json::Value& value);

}  // namespace ostrel::render
