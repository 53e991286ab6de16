#include "render/yaml_scalar.h"

#include <array>
#include <cstdio>

#include "base/utf8.h"

namespace ostrel::render {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

bool IsWordOfOtherType(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kWords = {"null", "true", "false", "yes", "no",
                                                             "on",   "off",  "y",     "n"};
  for (auto word : kWords) {
    if (EqualsFolded(text, word)) return true;
  }
  return text == "~" || text == "=" || text == "<<";
}

bool AllOf(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// Integers and floats of both schemas, base-60 numbers and the looser 1.1
// float form ("1.2.3", "."), decided by alphabet rather than exact grammar: a few
// texts no reader takes for numbers get quoted too, which is harmless.
bool LooksNumeric(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (EqualsFolded(text, ".inf") || EqualsFolded(text, ".nan")) return true;
  if (text.size() > 2 && text[0] == '0' && std::string_view("xXoObB").find(text[1]) != std::string_view::npos) {
    return AllOf(text.substr(2), "0123456789abcdefABCDEF_");
  }
  // The 1.1 float expression needs no digit at all: ".", "+.", ".e+1" match it.
  bool starts_number = !text.empty() && (IsDigit(text[0]) || text[0] == '.');
  return starts_number && AllOf(text, "0123456789_.:eE+-");
}

// YAML 1.1 timestamps start with a date: 2001-12-14, 2001-1-2.
bool StartsWithDate(std::string_view text) {
  size_t i = 0;
  auto digits = [&](size_t min, size_t max) {
    size_t start = i;
    while (i < text.size() && IsDigit(text[i]) && i - start < max) ++i;
    return i - start >= min;
  };
  auto dash = [&] { return i < text.size() && text[i++] == '-'; };
  return digits(4, 4) && dash() && digits(1, 2) && dash() && digits(1, 2);
}

// Printable in the YAML sense and not a line break of either version.
bool IsPrintableInline(char32_t cp) {
  if (cp == '\t') return true;
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp <= 0x9F) return false;  // C1 controls, U+0085 (NEL)
  if (cp == 0x2028 || cp == 0x2029) return false;
  if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

// True when every character is valid UTF-8 and printable; line feeds are
// accepted only when `allow_newline`. Tabs only when `allow_tab`.
bool AllPrintable(std::string_view text, bool allow_newline, bool allow_tab) {
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n' && allow_newline) {
      ++i;
      continue;
    }
    if (c == '\t' && !allow_tab) return false;
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && static_cast<unsigned char>(c) < 0x80) {
      ++i;
      continue;
    }
    Rune rune = DecodeRune(text, i);
    if (rune.len == 0 || !IsPrintableInline(rune.cp)) return false;
    i += rune.len;
  }
  return true;
}

bool StartsWithIndicator(std::string_view text) {
  static constexpr std::string_view kIndicators = "?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(text[0]) != std::string_view::npos) return true;
  if (text.starts_with("---") || text.starts_with("...")) return true;  // document markers
  return text[0] == '-' && (text.size() == 1 || IsBlank(text[1]));
}

bool HasRiskyPair(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':' && (i + 1 == text.size() || IsBlank(text[i + 1]))) return true;
    if (text[i] == '#' && i > 0 && IsBlank(text[i - 1])) return true;
  }
  return false;
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

bool ReadsAsOtherType(std::string_view text) {
  return text.empty() || IsWordOfOtherType(text) || LooksNumeric(text) || StartsWithDate(text);
}

bool CanBePlain(std::string_view text) {
  if (text.empty() || IsBlank(text.front()) || IsBlank(text.back())) return false;
  if (StartsWithIndicator(text) || HasRiskyPair(text)) return false;
  if (!AllPrintable(text, /*allow_newline=*/false, /*allow_tab=*/false)) return false;
  return !ReadsAsOtherType(text);
}

bool CanBeLiteral(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  if (!AllPrintable(text, /*allow_newline=*/true, /*allow_tab=*/true)) return false;
  size_t first = text.find_first_not_of('\n');
  if (first == std::string_view::npos || IsBlank(text[first])) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool line_end = i + 1 == text.size() || text[i + 1] == '\n';
    if (IsBlank(text[i]) && line_end) return false;
  }
  return true;
}

void AppendDoubleQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      if (b == '"' || b == '\\') out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      switch (b) {
        case '\0': out += "\\0"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        default: AppendEscape(out, "\\x%02X", b);
      }
      ++i;
      continue;
    }
    Rune rune = DecodeRune(text, i);
    if (rune.len == 0) {
      out += "\\uFFFD";
      ++i;
      continue;
    }
    // U+0085 goes out as \x85 rather than \N, which some readers decode to
    // a raw byte instead of the character.
    if (rune.cp == 0x2028) {
      out += "\\L";
    } else if (rune.cp == 0x2029) {
      out += "\\P";
    } else if (rune.cp <= 0x9F) {
      AppendEscape(out, "\\x%02X", rune.cp);
    } else if (rune.cp == 0xFEFF || rune.cp == 0xFFFE || rune.cp == 0xFFFF) {
      AppendEscape(out, "\\u%04X", rune.cp);
    } else {
      out.append(text.substr(i, rune.len));
    }
    i += rune.len;
  }
  out += '"';
}

}  // namespace ostrel::render
