#include "render/header_words.h"

#include <vector>

#include "base/utf8.h"

namespace ostrel::render {

namespace {

enum class CharClass { Lower, Upper, Digit, Other };

// Bytes of non-ASCII characters count as lower-case letters, so accented
// words stay whole.
CharClass ClassOf(char c) {
  if (c >= 'A' && c <= 'Z') return CharClass::Upper;
  if (c >= '0' && c <= '9') return CharClass::Digit;
  if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) return CharClass::Lower;
  return CharClass::Other;
}

std::vector<std::string_view> SplitWords(std::string_view name) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 1; i <= name.size(); ++i) {
    if (i < name.size()) {
      CharClass prev = ClassOf(name[i - 1]);
      CharClass cur = ClassOf(name[i]);
      if (prev == cur) continue;
      // "URLs" and "HTMLParser": the last capital before lower-case letters
      // starts the next word ("Parser"), the capitals before it stay together.
      if (prev == CharClass::Upper && cur == CharClass::Lower && i - 1 > start) {
        words.push_back(name.substr(start, i - 1 - start));
        start = i - 1;
        continue;
      }
      if (prev == CharClass::Upper && cur == CharClass::Lower) continue;
    }
    words.push_back(name.substr(start, i - start));
    start = i;
  }
  return words;
}

// Upper case of the letters met in column names: ASCII, Latin-1, Greek and
// Cyrillic; other characters stay as they are.
char32_t UpperCase(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  if (cp == 0x3C2) return 0x3A3;  // final sigma
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

void AppendUpper(std::string& out, std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    Rune rune = DecodeRune(word, i);
    if (rune.len == 0) {
      out += word[i++];
      continue;
    }
    AppendRune(out, UpperCase(rune.cp));
    i += rune.len;
  }
}

bool IsBlankWord(std::string_view word) { return word.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::string HeaderText(std::string_view name) {
  std::vector<std::string_view> words = SplitWords(name);
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    bool between_words = i > 0 && i + 1 < words.size();
    if ((word == "_" && between_words) || IsBlankWord(word)) continue;
    if (!out.empty()) out += ' ';
    AppendUpper(out, word);
  }
  return out;
}

}  // namespace ostrel::render
