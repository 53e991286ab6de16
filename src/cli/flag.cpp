#include "cli/flag.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "base/quote.h"
#include "base/strings.h"

namespace ostrel::cli {

namespace {

template <class T, class Parse>
Status AppendPieces(std::string_view text, std::vector<T>& out, Parse parse) {
  while (true) {
    size_t comma = text.find(',');
    auto piece = parse(text.substr(0, comma));
    if (!piece) return std::unexpected(piece.error());
    out.push_back(std::move(*piece));
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
}

// from_chars takes "-" but not "+"; "+-1" must stay invalid.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

Result<std::string> Text(std::string_view text) { return std::string(text); }

}  // namespace

bool IsList(FlagKind kind) {
  return kind == FlagKind::kStringList || kind == FlagKind::kIntList || kind == FlagKind::kFloatList;
}

bool TakesValue(FlagKind kind) { return kind != FlagKind::kBool; }

std::string_view ValuePlaceholder(FlagKind kind) {
  switch (kind) {
    case FlagKind::kString: return "string";
    case FlagKind::kInt: return "int";
    case FlagKind::kFloat: return "float";
    case FlagKind::kBool: return "";
    case FlagKind::kStringList: return "strings";
    case FlagKind::kIntList: return "ints";
    case FlagKind::kFloatList: return "floats";
  }
  return "";
}

bool IsValidFlagName(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (unsigned char c : name) {
    if (c == '=' || c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

Result<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return Fail(Quote(text) + " is not a boolean");
}

Result<int64_t> ParseInt(std::string_view text) {
  std::string_view digits = WithoutPlus(TrimSpace(text));
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    return Fail(Quote(text) + " is not an integer");
  }
  if (ec == std::errc::result_out_of_range) return Fail(Quote(text) + " is out of range");
  return value;
}

Result<double> ParseFloat(std::string_view text) {
  std::string_view digits = WithoutPlus(TrimSpace(text));
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size() ||
      !std::isfinite(value)) {
    return Fail(Quote(text) + " is not a number");
  }
  if (ec == std::errc::result_out_of_range) return Fail(Quote(text) + " is out of range");
  return value;
}

FlagValue ZeroValue(FlagKind kind) {
  switch (kind) {
    case FlagKind::kString: return std::string();
    case FlagKind::kInt: return int64_t{0};
    case FlagKind::kFloat: return 0.0;
    case FlagKind::kBool: return false;
    case FlagKind::kStringList: return std::vector<std::string>();
    case FlagKind::kIntList: return std::vector<int64_t>();
    case FlagKind::kFloatList: return std::vector<double>();
  }
  return std::string();
}

Status ApplyOccurrence(FlagKind kind, std::string_view text, FlagValue& value) {
  auto assign = [&](auto parsed) -> Status {
    if (!parsed) return std::unexpected(parsed.error());
    value = std::move(*parsed);
    return {};
  };
  switch (kind) {
    case FlagKind::kString: return assign(Text(text));
    case FlagKind::kInt: return assign(ParseInt(text));
    case FlagKind::kFloat: return assign(ParseFloat(text));
    case FlagKind::kBool: return assign(ParseBool(text));
    case FlagKind::kStringList: return AppendPieces(text, std::get<std::vector<std::string>>(value), Text);
    case FlagKind::kIntList: return AppendPieces(text, std::get<std::vector<int64_t>>(value), ParseInt);
    case FlagKind::kFloatList: return AppendPieces(text, std::get<std::vector<double>>(value), ParseFloat);
  }
  return {};
}

}  // namespace ostrel::cli
