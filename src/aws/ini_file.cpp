/*
 * Parses AWS-style INI text line by line into a map of sections. LoadIni reads the file and puts
 * its path in front of parse errors, while ParseIni carries two things from line to line: the
 * current section, and whether the last key opened a nested block.
 */
#include "aws/ini_file.h"

#include "base/regular_file.h"

namespace ostrel::aws {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Collapses the blanks of "profile   dev" so both spellings name one section.
std::string NormalizeTitle(std::string_view title) {
  std::string out;
  bool blank = false;
  for (char c : Trim(title)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

Result<IniFile> ParseIni(std::string_view text) {
  IniFile file;
  IniSection* section = nullptr;
  bool in_nested_block = false;
  int line_no = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_no;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // Indentation is taken from the raw line because Trim has removed it from `line`. Outside a
    // nested block an indented line is parsed like any other.
    bool indented = raw.front() == ' ' || raw.front() == '\t';
    if (indented && in_nested_block) continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, so the slice below has both brackets to drop.
      if (line.back() != ']') return Fail("line " + std::to_string(line_no) + ": unterminated section title");
      // std::map never moves its elements, so this pointer survives the insertion of further
      // sections.
      section = &file[NormalizeTitle(line.substr(1, line.size() - 2))];
      in_nested_block = false;
      continue;
    }
    // Only the first '=' splits, so "k = ab==" yields the value "ab==".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Fail("line " + std::to_string(line_no) + ": expected key = value");
    if (!section) return Fail("line " + std::to_string(line_no) + ": key outside of a section");
    std::string key(Trim(line.substr(0, eq)));
    std::string value(Trim(line.substr(eq + 1)));
    in_nested_block = value.empty();
    (*section)[key] = value;
  }
  return file;
}

Result<IniFile> LoadIni(const std::string& path) {
  auto content = ReadRegularFileIfPresent(path, MaxInputBytes());
  if (!content) return std::unexpected(content.error());
  if (!*content) return IniFile{};
  auto parsed = ParseIni(**content);
  if (!parsed) return FailPrefix("parse " + path + ": ", parsed.error());
  return parsed;
}

}  // namespace ostrel::aws
