#include "engine/glob.h"

#include <optional>

namespace ostrel::engine {

namespace {

constexpr char32_t kInvalid = 0xFFFD;

// The first character of `text` (U+FFFD for a byte that starts no valid
// UTF-8 sequence) and its length in bytes.
std::pair<char32_t, size_t> DecodeRune(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (len == 0 || text.size() < len) return {kInvalid, 1};
  char32_t r = b0 & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {kInvalid, 1};
    r = (r << 6) | (b & 0x3F);
  }
  const bool overlong = (len == 3 && r < 0x800) || (len == 4 && r < 0x10000);
  if (overlong || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kInvalid, 1};
  return {r, len};
}

// One member of a set, a backslash taking the next character literally;
// nothing when the set ends where a member is due.
std::optional<char32_t> SetMember(std::string_view& pattern) {
  if (pattern.empty() || pattern[0] == '-' || pattern[0] == ']') return std::nullopt;
  if (pattern[0] == '\\') {
    pattern.remove_prefix(1);
    if (pattern.empty()) return std::nullopt;
  }
  auto [r, n] = DecodeRune(pattern);
  pattern.remove_prefix(n);
  if (pattern.empty()) return std::nullopt;  // the set never closes
  return r;
}

enum class Step { kMatched, kFailed, kMalformed };

// Matches the start of `value` against the pattern up to its next `*`,
// advancing both past what matched.
Step MatchChunk(std::string_view& pattern, std::string_view& value) {
  bool failed = false;
  while (!pattern.empty() && pattern[0] != '*') {
    const char c = pattern[0];
    if (c == '[') {
      pattern.remove_prefix(1);
      char32_t r = 0;
      if (!value.empty()) {
        auto [rune, n] = DecodeRune(value);
        r = rune;
        value.remove_prefix(n);
      } else {
        failed = true;
      }
      bool negated = !pattern.empty() && pattern[0] == '^';
      if (negated) pattern.remove_prefix(1);
      bool member = false;
      for (int ranges = 0;; ++ranges) {
        if (!pattern.empty() && pattern[0] == ']' && ranges > 0) {
          pattern.remove_prefix(1);
          break;
        }
        auto lo = SetMember(pattern);
        if (!lo) return Step::kMalformed;
        char32_t hi = *lo;
        if (pattern[0] == '-') {
          pattern.remove_prefix(1);
          auto upper = SetMember(pattern);
          if (!upper) return Step::kMalformed;
          hi = *upper;
        }
        if (*lo <= r && r <= hi) member = true;
      }
      if (member == negated) failed = true;
    } else if (c == '?') {
      pattern.remove_prefix(1);
      if (value.empty() || value[0] == '/') {
        failed = true;
      } else {
        value.remove_prefix(DecodeRune(value).second);
      }
    } else {
      if (c == '\\') {
        pattern.remove_prefix(1);
        if (pattern.empty()) return Step::kMalformed;
      }
      if (value.empty() || value[0] != pattern[0]) failed = true;
      if (!value.empty()) value.remove_prefix(1);
      pattern.remove_prefix(1);
    }
  }
  return failed ? Step::kFailed : Step::kMatched;
}

// A pattern is malformed wherever it is, not only where matching reached.
bool WellFormed(std::string_view pattern) {
  while (!pattern.empty()) {
    while (!pattern.empty() && pattern[0] == '*') pattern.remove_prefix(1);
    std::string_view none;
    if (MatchChunk(pattern, none) == Step::kMalformed) return false;
  }
  return true;
}

}  // namespace

bool GlobWellFormed(std::string_view pattern) { return WellFormed(pattern); }

bool GlobMatch(std::string_view pattern, std::string_view value) {
  if (!WellFormed(pattern)) return false;
  while (!pattern.empty()) {
    const bool star = pattern[0] == '*';
    while (!pattern.empty() && pattern[0] == '*') pattern.remove_prefix(1);
    // A trailing star takes the rest of the value unless it holds "/".
    if (star && pattern.empty()) return value.find('/') == std::string_view::npos;
    std::string_view p = pattern, v = value;
    if (MatchChunk(p, v) == Step::kMatched && (v.empty() || !p.empty())) {
      pattern = p;
      value = v;
      continue;
    }
    if (!star) return false;
    // The star takes one more character at a time, never a "/".
    bool advanced = false;
    for (size_t i = 0; i < value.size() && value[i] != '/';) {
      i += DecodeRune(value.substr(i)).second;
      std::string_view p2 = pattern, v2 = value.substr(i);
      if (MatchChunk(p2, v2) != Step::kMatched) continue;
      // At the pattern's end the chunk must take the whole rest.
      if (p2.empty() && !v2.empty()) continue;
      pattern = p2;
      value = v2;
      advanced = true;
      break;
    }
    if (!advanced) return false;
  }
  return value.empty();
}

}  // namespace ostrel::engine
