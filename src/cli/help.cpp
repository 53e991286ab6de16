#include "cli/help.h"

#include <algorithm>

#include "base/strings.h"

namespace ostrel::cli {

namespace {

constexpr std::string_view kIndent = "   ";

std::vector<std::string_view> SplitLines(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (true) {
    size_t newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    if (newline == std::string_view::npos) return lines;
    text.remove_prefix(newline + 1);
  }
}

// Every line indented; empty lines stay empty (no trailing blanks).
void AppendIndented(std::string& out, std::string_view text, std::string_view indent) {
  for (std::string_view line : SplitLines(text)) {
    if (!line.empty()) out += indent;
    out += line;
    out += '\n';
  }
}

// Two columns: labels padded to the widest, then the text, whose further
// lines line up under its first.
void AppendTable(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  for (const auto& [label, text] : rows) {
    std::string head = std::string(kIndent) + label;
    if (text.empty()) {
      out += head + '\n';
      continue;
    }
    head.resize(kIndent.size() + width + 3, ' ');
    std::string pad(head.size(), ' ');
    bool first = true;
    for (std::string_view line : SplitLines(text)) {
      out += first ? head : line.empty() ? "" : pad;
      out += line;
      out += '\n';
      first = false;
    }
  }
}

std::string FlagLabel(const FlagSpec& flag) {
  std::string label = "--";
  label += flag.name;
  std::string_view placeholder = ValuePlaceholder(flag.kind);
  if (!placeholder.empty()) {
    label += ' ';
    label += placeholder;
  }
  return label;
}

std::string FlagText(const FlagSpec& flag) {
  if (!IsList(flag.kind)) return flag.usage;
  std::string note = "(repeatable; commas separate values)";
  return flag.usage.empty() ? note : flag.usage + " " + note;
}

bool HasVisibleCommands(const Command& command) {
  return std::ranges::any_of(command.Commands(), [](const auto& c) { return !c->Hidden(); });
}

void AppendUsage(std::string& out, const Command& command, const std::string& name) {
  out += "USAGE:\n";
  if (HasVisibleCommands(command) || !command.Runnable()) out += std::string(kIndent) + name + " <command>\n";
  if (command.Runnable()) {
    out += std::string(kIndent) + name + " [options]";
    if (!command.ArgsUsage().empty()) out += " " + command.ArgsUsage();
    out += '\n';
  }
}

void AppendCommands(std::string& out, const Command& command) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& child : command.Commands()) {
    if (!child->Hidden()) rows.emplace_back(child->Name(), child->Usage());
  }
  if (rows.empty()) return;
  out += "\nCOMMANDS:\n";
  AppendTable(out, rows);
}

void AppendOptions(std::string& out, const Command& command) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& flag : command.Flags()) rows.emplace_back(FlagLabel(flag), FlagText(flag));
  rows.emplace_back("--help, -h", "show help");
  if (!command.Version().empty()) rows.emplace_back("--version", "print the version");
  out += "\nOPTIONS:\n";
  AppendTable(out, rows);
}

}  // namespace

std::string JoinPath(const std::vector<std::string>& path) {
  return Join(path, " ");
}

std::string RenderHelp(const Command& command, const std::vector<std::string>& path) {
  std::string name = JoinPath(path);
  std::string out = "NAME:\n" + std::string(kIndent) + name;
  if (!command.Usage().empty()) out += " - " + command.Usage();
  out += "\n\n";
  AppendUsage(out, command, name);
  if (std::string description = command.Description(); !description.empty()) {
    out += "\nDESCRIPTION:\n";
    AppendIndented(out, description, kIndent);
  }
  AppendCommands(out, command);
  AppendOptions(out, command);
  return out;
}

}  // namespace ostrel::cli
