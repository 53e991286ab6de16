#include "engine/listing_more.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "base/strings.h"

namespace ostrel::engine {
namespace {

// The link-values of one Link field, split at the commas outside a
// "<target>" and outside quoted text.
std::vector<std::string_view> LinkValues(std::string_view field) {
  std::vector<std::string_view> out;
  bool inTarget = false, inQuote = false;
  size_t start = 0;
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (inQuote) {
      if (c == '\\') ++i;
      else if (c == '"') inQuote = false;
    } else if (inTarget) {
      if (c == '>') inTarget = false;
    } else if (c == '<') {
      inTarget = true;
    } else if (c == '"') {
      inQuote = true;
    } else if (c == ',') {
      out.push_back(field.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(field.substr(start));
  return out;
}

// The next piece of `text` up to `sep` (all of it when there is none), and
// `text` moved past it.
std::string_view NextPiece(std::string_view& text, std::string_view separators) {
  size_t at = text.find_first_of(separators);
  std::string_view piece = text.substr(0, at);
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  return piece;
}

// Whether the rel parameter of one link-value names "next" among its
// space-separated relation types (compared without regard to case).
bool RelIsNext(std::string_view linkValue) {
  size_t close = linkValue.find('>');
  if (close == std::string_view::npos) return false;
  std::string_view params = linkValue.substr(close + 1);
  while (!params.empty()) {
    std::string_view param = NextPiece(params, ";");
    size_t eq = param.find('=');
    if (eq == std::string_view::npos || AsciiLower(TrimSpace(param.substr(0, eq))) != "rel") continue;
    std::string_view types = TrimSpace(param.substr(eq + 1));
    if (types.size() >= 2 && types.front() == '"' && types.back() == '"') types = types.substr(1, types.size() - 2);
    while (!types.empty()) {
      if (AsciiLower(NextPiece(types, " \t")) == "next") return true;
    }
  }
  return false;
}

// A count is decimal digits alone; anything else says nothing.
std::optional<uint64_t> Count(std::string_view text) {
  text = TrimSpace(text);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr std::string_view kTotalHeaders[] = {"X-Total-Count", "X-Total"};

}  // namespace

std::optional<std::string> MoreToCome(const http::Headers& headers, uint64_t itemsSoFar) {
  for (const auto& header : headers) {
    if (AsciiLower(header.name) != "link") continue;
    for (std::string_view value : LinkValues(header.value)) {
      if (RelIsNext(value)) return std::string("Link rel=\"next\"");
    }
  }
  for (std::string_view name : kTotalHeaders) {
    auto value = http::FindHeader(headers, name);
    if (!value) continue;
    auto total = Count(*value);
    if (total && *total > itemsSoFar) {
      return std::string(name) + ": " + std::to_string(*total) + ", " + std::to_string(itemsSoFar) +
             " item(s) so far";
    }
  }
  return std::nullopt;
}

}  // namespace ostrel::engine
