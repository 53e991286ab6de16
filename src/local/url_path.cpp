/*
 * Checks a URL from left to right and decodes what is left as its path. A failed check gives
 * nothing, while a URL that ends after its authority gives an empty string, so callers can tell
 * the two apart. Decoding comes last, so an escaped "/", "?" or "#" is never taken for a
 * separator.
 */
#include "local/url_path.h"

#include <cctype>

#include "base/hex.h"

namespace ostrel::local {
namespace {

bool ValidScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (unsigned char c : scheme)
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// A port, when present, must be decimal digits ("host:2222", "[::1]:22").
bool ValidAuthority(std::string_view authority) {
  // Cutting at the last "@" keeps the colon in "user:word@host" from being read as the start of a
  // port.
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  size_t bracket = host.rfind(']');
  size_t colon = host.rfind(':');
  // A last colon before the "]" belongs to the address, as in "[::1]". An empty port ("host:")
  // passes, since the loop finds no character to refuse.
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return true;
  for (unsigned char c : host.substr(colon + 1))
    if (!std::isdigit(c)) return false;
  return true;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" is refused, "%41" gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> UrlPath(std::string_view url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || !ValidScheme(url.substr(0, sep))) return std::nullopt;
  std::string_view rest = url.substr(sep + 3);
  size_t end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (!ValidAuthority(authority)) return std::nullopt;
  if (slash == std::string_view::npos) return std::string();
  return PercentDecode(rest.substr(slash));
}

}  // namespace ostrel::local
