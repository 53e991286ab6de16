#include "engine/words.h"

#include "base/strings.h"

namespace ostrel::engine {

namespace {

// The length of `word` without its plural "s": one final "s", in either
// case, unless the word ends in "ss".
size_t SingularLength(std::string_view word) {
  size_t n = word.size();
  bool finalS = n >= 1 && AsciiLower(word[n - 1]) == 's';
  bool doubleS = n >= 2 && AsciiLower(word[n - 2]) == 's';
  return finalS && !doubleS ? n - 1 : n;
}

bool IsLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string Singularize(std::string_view word) { return AsciiLower(word.substr(0, SingularLength(word))); }

bool SingularIs(std::string_view word, std::string_view singular) {
  size_t n = SingularLength(word);
  if (n != singular.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiLower(word[i]) != singular[i]) return false;
  }
  return true;
}

bool isPlural(std::string_view word) { return SingularLength(word) < word.size(); }

std::vector<std::string_view> PathSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  PathSegmentsInto(path, segments);
  return segments;
}

void PathSegmentsInto(std::string_view path, std::vector<std::string_view>& out) {
  out.clear();
  // A byte loop: segments are short, and a search call per segment costs
  // more than the search.
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i > start) out.push_back(path.substr(start, i - start));
    start = i + 1;
  }
}

std::vector<std::string> SplitPath(std::string_view path) {
  const std::vector<std::string_view> views = PathSegments(path);
  return {views.begin(), views.end()};
}

bool IsParamSegment(std::string_view segment) {
  return !segment.empty() && segment.front() == '{' && segment.back() == '}';
}

// Camel-case boundaries are a lower-case letter or digit directly followed by
// a capital, so a run of capitals splits only before its first one.
std::vector<std::string> idTokens(std::string_view operationID) {
  std::string spaced;
  spaced.reserve(operationID.size() * 2);
  for (size_t i = 0; i < operationID.size(); ++i) {
    char c = operationID[i];
    spaced += (c == '-' || c == '_') ? ' ' : c;
    if (IsLowerOrDigit(c) && i + 1 < operationID.size() && IsUpper(operationID[i + 1])) spaced += ' ';
  }
  std::vector<std::string> tokens;
  std::string token;
  for (char c : AsciiLower(spaced)) {
    if (IsSpace(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

}  // namespace ostrel::engine
