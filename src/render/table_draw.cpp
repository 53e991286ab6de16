#include "render/table_draw.h"

#include <algorithm>
#include <string_view>

#include "render/display_width.h"
#include "render/utf8.h"

namespace ostrel::render {

namespace {

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsUnicodeSpace(char32_t cp) {
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Length of the white-space character at text[i], 0 when there is none.
size_t SpaceAt(std::string_view text, size_t i) {
  if (IsAsciiSpace(text[i])) return 1;
  CodePoint cp = DecodeAt(text, i);
  return cp.length > 1 && IsUnicodeSpace(cp.value) ? cp.length : 0;
}

std::string_view TrimSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t n = SpaceAt(text, start);
    if (n == 0) break;
    start += n;
  }
  text.remove_prefix(start);
  // Trailing: step back over whole characters; continuation bytes mark the
  // middle of a multi-byte one.
  while (!text.empty()) {
    size_t begin = text.size() - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    size_t n = SpaceAt(text, begin);
    if (n == 0 || begin + n != text.size()) break;
    text.remove_suffix(n);
  }
  return text;
}

struct Cell {
  std::vector<std::string> lines;
  std::vector<size_t> widths;
  size_t width = 0;
};

Cell MakeCell(std::string_view text) {
  Cell cell;
  text = TrimSpace(text);
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string shown(line);
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    size_t width = DisplayWidth(shown);
    cell.width = std::max(cell.width, width);
    cell.widths.push_back(width);
    cell.lines.push_back(std::move(shown));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return cell;
}

void Repeat(std::string& out, std::string_view piece, size_t times) {
  for (size_t i = 0; i < times; ++i) out += piece;
}

void Border(std::string& out, const std::vector<size_t>& widths, std::string_view left, std::string_view middle,
            std::string_view right) {
  out += left;
  for (size_t c = 0; c < widths.size(); ++c) {
    if (c > 0) out += middle;
    Repeat(out, "─", widths[c] + 2);
  }
  out += right;
  out += '\n';
}

void Row(std::string& out, const std::vector<Cell>& cells, const std::vector<size_t>& widths, bool centred) {
  size_t height = 0;
  for (const auto& cell : cells) height = std::max(height, cell.lines.size());
  for (size_t line = 0; line < height; ++line) {
    out += "│";
    for (size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      std::string_view text = line < cell.lines.size() ? std::string_view(cell.lines[line]) : std::string_view();
      size_t spare = widths[c] - (line < cell.widths.size() ? cell.widths[line] : 0);
      size_t left = centred ? spare / 2 : 0;
      out.append(1 + left, ' ');
      out += text;
      out.append(spare - left + 1, ' ');
      out += "│";
    }
    out += '\n';
  }
}

}  // namespace

std::string DrawTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
  std::vector<Cell> header_cells;
  std::vector<size_t> widths;
  for (const auto& header : headers) {
    header_cells.push_back(MakeCell(header));
    widths.push_back(header_cells.back().width);
  }
  std::vector<std::vector<Cell>> body;
  body.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<Cell> cells;
    cells.reserve(row.size());
    for (size_t c = 0; c < row.size(); ++c) {
      cells.push_back(MakeCell(row[c]));
      widths[c] = std::max(widths[c], cells.back().width);
    }
    body.push_back(std::move(cells));
  }

  std::string out;
  Border(out, widths, "┌", "┬", "┐");
  Row(out, header_cells, widths, /*centred=*/true);
  Border(out, widths, "├", "┼", "┤");
  for (const auto& cells : body) Row(out, cells, widths, /*centred=*/false);
  Border(out, widths, "└", "┴", "┘");
  return out;
}

}  // namespace ostrel::render
