#include "base/shell_words.h"

namespace ostrel {

std::expected<std::vector<std::string>, ShellWordsFault> SplitShellWords(std::string_view line,
                                                                         const ShellWordRules& rules) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (rules.blanks.find(c) != std::string_view::npos) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == line.size()) return std::unexpected(ShellWordsFault::kTrailingBackslash);
      word += line[i];
    } else if (c == '\'') {
      auto end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::unexpected(ShellWordsFault::kUnclosedSingleQuote);
      word.append(line.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return std::unexpected(ShellWordsFault::kUnclosedDoubleQuote);
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() && rules.double_quote_escapes.find(line[i + 1]) != std::string_view::npos)
          ++i;
        word += line[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) return std::unexpected(ShellWordsFault::kEmpty);
  return words;
}

}  // namespace ostrel
