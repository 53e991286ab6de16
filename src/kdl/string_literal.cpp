/*
 * Turns the string literals at a Scanner's cursor into their values, for both dialects.
 * ReadQuotedOrRawString picks a reader by the opening characters: ReadSingleLine resolves escapes
 * as it goes, ReadRaw copies single-line text untouched, and ReadMultiLine gathers lines for
 * Dedent, which strips the indentation before it resolves escapes. The readers share the cursor
 * and the scanner's recorded error, and return false once they have failed. Quoted and raw strings
 * are appended to `out`, which may hold partial text after a failure, while ReadIdentifier
 * replaces its content.
 */
#include "kdl/string_literal.h"

#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace ostrel::kdl {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Resolves the escape at text[*i] == '\\' (not a whitespace escape) and
// advances past it. On failure returns the message; *i stays at the '\\'.
std::string ResolveEscape(std::string_view text, size_t* i, Dialect d, std::string* out) {
  size_t at = *i + 1;
  if (at >= text.size()) return "unclosed string";
  char c = text[at];
  switch (c) {
    case 'n': out->push_back('\n'); break;
    case 'r': out->push_back('\r'); break;
    case 't': out->push_back('\t'); break;
    case '\\': out->push_back('\\'); break;
    case '"': out->push_back('"'); break;
    case 'b': out->push_back('\b'); break;
    case 'f': out->push_back('\f'); break;
    case 's':
      if (d == Dialect::V1) return "invalid escape '\\s'";
      out->push_back(' ');
      break;
    case '/':
      if (d == Dialect::V2) return "invalid escape '\\/'; a slash needs no escape";
      out->push_back('/');
      break;
    case 'u': {
      size_t p = at + 1;
      if (p >= text.size() || text[p] != '{') return "invalid unicode escape: expected '{' after \\u";
      ++p;
      size_t start = p;
      while (p < text.size() && IsHex(text[p]) && p - start < 7) ++p;
      size_t digits = p - start;
      if (digits == 0 || digits > 6 || p >= text.size() || text[p] != '}')
        return "invalid unicode escape: write \\u{...} with 1 to 6 hex digits";
      char32_t cp = static_cast<char32_t>(std::stoul(std::string(text.substr(start, digits)), nullptr, 16));
      // Six digits can still name too large a value, as 110000 does, and surrogates are not valid
      // in UTF-8.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return "invalid unicode escape: not a Unicode scalar value";
      AppendRune(*out, cp);
      *i = p + 1;
      return {};
    }
    default: {
      size_t len = 0;
      char32_t bad = DecodeAt(text, at, &len);
      // Only characters from 0x21 to 0x7F are shown as they stand; a space, for one, would be hard
      // to see in the message.
      return "invalid escape '\\" + (bad < 0x80 && bad > 0x20 ? std::string(1, static_cast<char>(bad))
                                                              : DescribeChar(bad)) + "'";
    }
  }
  *i = at + 1;
  return {};
}

// After a '\\' at s.pos() in KDL 2: true when it starts a whitespace escape,
// which is then skipped whole (the backslash and all following white space
// and newlines).
bool SkipWhitespaceEscape(Scanner& s) {
  // The backslash is skipped on trial: when no white space or newline follows, the cursor goes
  // back to it and the caller handles an ordinary escape.
  size_t save = s.pos();
  s.Skip(1);
  bool any = false;
  for (;;) {
    if (size_t n = s.NewlineLength(s.pos())) {
      s.Skip(n);
    } else if (s.AtSpace()) {
      size_t len = 0;
      s.Peek(&len);
      s.Skip(len);
    } else {
      break;
    }
    any = true;
  }
  if (!any) s.set_pos(save);
  return any;
}

// Copies the source bytes of one code point as they are, without encoding it again.
void AppendCodePoint(Scanner& s, std::string* out) {
  size_t len = 0;
  s.Peek(&len);
  out->append(s.text().substr(s.pos(), len));
  s.Skip(len);
}

// Copies printable ASCII up to the next quote, backslash or other byte that
// needs a closer look; at least one code point.
void AppendPlainRun(Scanner& s, std::string* out) {
  std::string_view text = s.text();
  size_t end = s.pos();
  while (end < text.size()) {
    auto b = static_cast<unsigned char>(text[end]);
    // Stopping at control and non-ASCII bytes hands control back to ReadSingleLine, which must
    // test for a newline before such a byte is copied.
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
    ++end;
  }
  if (end == s.pos()) {
    AppendCodePoint(s, out);
    return;
  }
  out->append(text.substr(s.pos(), end - s.pos()));
  s.set_pos(end);
}

bool ReadSingleLine(Scanner& s, std::string* out) {
  size_t open = s.pos();
  s.Skip(1);
  for (;;) {
    if (s.AtEnd()) return s.Fail(open, "unclosed string: missing closing '\"'");
    char b = s.Byte();
    if (b == '"') {
      s.Skip(1);
      return true;
    }
    if (b == '\\') {
      // Whitespace escapes go first because ResolveEscape refuses a backslash before a space or
      // newline. In KDL 1 such a backslash does reach it and is an error.
      if (s.v2() && SkipWhitespaceEscape(s)) continue;
      size_t i = s.pos();
      std::string err = ResolveEscape(s.text(), &i, s.dialect(), out);
      if (!err.empty()) return s.Fail(s.pos(), err);
      s.set_pos(i);
      continue;
    }
    // A KDL 1 string may span lines, so there the newline is copied as content.
    if (s.v2() && s.AtNewline())
      return s.Fail(s.pos(), "newline in a single-line string: close it with '\"', use \\n, or use a \"\"\" multi-line string");
    AppendPlainRun(s, out);
  }
}

// True for an empty line as well, so the closing quotes may stand in the first column.
bool IsAllSpace(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    size_t len = 0;
    if (!IsUnicodeSpace(DecodeAt(line, i, &len), Dialect::V2)) return false;
    i += len;
  }
  return true;
}

struct Line {
  std::string text;
  size_t offset;  // where the line starts in the document, for messages
};

// Removes the closing line's indentation from every other line and joins
// them; resolves escapes afterwards when `escaped`.
bool Dedent(Scanner& s, const std::vector<Line>& lines, bool escaped, size_t close_at, std::string* out) {
  // With a closing line of four spaces, a line of six spaces and "a" becomes two spaces and "a".
  // The comparison is by bytes, so a tab does not match spaces. The closing line adds no text or
  // newline of its own: lines "a", "b" and the closing one give "a\nb".
  const std::string& prefix = lines.back().text;
  if (!IsAllSpace(prefix))
    return s.Fail(close_at, "the closing \"\"\" of a multi-line string must be alone on its line, after white space only");
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    if (k > 0) out->push_back('\n');
    std::string_view line = lines[k].text;
    // A blank line yields an empty one even when it is shorter than the prefix. Escapes are still
    // unresolved here, so a line holding just \s is not blank.
    if (IsAllSpace(line)) continue;
    if (!line.starts_with(prefix))
      return s.Fail(lines[k].offset, "multi-line string line must start with the same white space as the closing \"\"\" line");
    line.remove_prefix(prefix.size());
    if (!escaped) {
      out->append(line);
      continue;
    }
    for (size_t i = 0; i < line.size();) {
      if (line[i] != '\\') {
        out->push_back(line[i++]);
        continue;
      }
      std::string err = ResolveEscape(line, &i, Dialect::V2, out);
      // Errors point at the start of the line: skipped whitespace escapes mean that an index into
      // the gathered text need not match a document offset.
      if (!err.empty()) return s.Fail(lines[k].offset, err);
    }
  }
  return true;
}

// At the opening """ (after any raw-string hashes). Gathers the lines up to
// the closing """ followed by `hashes` '#', resolving only whitespace escapes
// first, then dedents.
bool ReadMultiLine(Scanner& s, size_t open, int hashes, std::string* out) {
  // A negative count marks a quoted string, with escapes; zero or more marks a raw one.
  const bool escaped = hashes < 0;
  std::string closing = "\"\"\"" + std::string(escaped ? 0 : static_cast<size_t>(hashes), '#');
  s.Skip(3);
  size_t n = s.NewlineLength(s.pos());
  if (n == 0) return s.Fail(s.pos(), "a multi-line string must start with a newline right after the opening \"\"\"");
  s.Skip(n);
  // There is always a current line, so lines.back() is valid here and in Dedent. A whitespace
  // escape adds no entry, so the text after it continues the same line.
  std::vector<Line> lines{{std::string(), s.pos()}};
  for (;;) {
    if (s.AtEnd()) return s.Fail(open, "unclosed multi-line string: missing closing " + closing);
    if (s.StartsWith(closing)) {
      size_t close_at = s.pos();
      s.Skip(closing.size());
      return Dedent(s, lines, escaped, close_at, out);
    }
    if (size_t nl = s.NewlineLength(s.pos())) {
      s.Skip(nl);
      lines.push_back({std::string(), s.pos()});
      continue;
    }
    if (escaped && s.Byte() == '\\') {
      if (SkipWhitespaceEscape(s)) continue;
      if (s.pos() + 1 >= s.text().size()) return s.Fail(open, "unclosed multi-line string: missing closing \"\"\"");
      // The character after the backslash is copied below without being examined, so an escaped
      // quote cannot start the closing delimiter.
      lines.back().text.push_back('\\');  // kept for the pass after dedent
      s.Skip(1);
    }
    AppendCodePoint(s, &lines.back().text);
  }
}

bool ReadRaw(Scanner& s, std::string* out) {
  size_t open = s.pos();
  if (!s.v2()) s.Skip(1);  // the 'r' of r#"..."#
  int hashes = 0;
  while (s.Byte() == '#') {
    ++hashes;
    s.Skip(1);
  }
  if (s.Byte() != '"') return s.Fail(s.pos(), "expected '\"' to open the raw string");
  if (s.v2() && s.StartsWith("\"\"\"")) return ReadMultiLine(s, open, hashes, out);
  s.Skip(1);
  // The quote must be followed by as many hashes as opened the string: in r##"a"#b"## the closing
  // text is "## and the inner "# is content.
  std::string closing = "\"" + std::string(static_cast<size_t>(hashes), '#');
  size_t start = s.pos();
  for (;;) {
    if (s.AtEnd()) return s.Fail(open, "unclosed raw string: missing closing " + closing);
    if (s.StartsWith(closing)) break;
    if (s.v2() && s.AtNewline())
      return s.Fail(s.pos(), "newline in a single-line raw string: use a #\"\"\" multi-line raw string");
    size_t len = 0;
    s.Peek(&len);
    s.Skip(len);
  }
  out->append(s.text().substr(start, s.pos() - start));
  s.Skip(closing.size());
  return true;
}

}  // namespace

bool AtQuotedOrRawString(const Scanner& s) {
  char b = s.Byte();
  if (b == '"') return true;
  if (s.v2()) {
    if (b != '#') return false;
    // A '#' also begins keywords such as #true, so only a quote after the whole run of hashes
    // makes a raw string. ByteAt gives 0 past the end, which stops the loop.
    size_t at = s.pos();
    while (s.ByteAt(at) == '#') ++at;
    return s.ByteAt(at) == '"';
  }
  if (b != 'r') return false;
  // An identifier may begin with 'r' too, as in "run"; here the hashes are optional, so r"..."
  // counts.
  size_t at = s.pos() + 1;
  while (s.ByteAt(at) == '#') ++at;
  return s.ByteAt(at) == '"';
}

// The cursor must be where AtQuotedOrRawString holds. The triple quote is tested before the single
// one, since """ would otherwise read as an empty string followed by a stray quote.
bool ReadQuotedOrRawString(Scanner& s, std::string* out) {
  if (s.Byte() != '"') return ReadRaw(s, out);
  if (s.v2() && s.StartsWith("\"\"\"")) return ReadMultiLine(s, s.pos(), -1, out);
  return ReadSingleLine(s, out);
}

bool ReadIdentifier(Scanner& s, std::string* out) {
  size_t start = s.pos();
  std::string_view word = s.WordAt(start);
  s.Skip(word.size());
  auto digit_at = [&](size_t k) { return k < word.size() && word[k] >= '0' && word[k] <= '9'; };
  // A sign is stepped over first, so "-5x" is refused like "5x", while "-x" passes. A leading dot
  // with a digit, as in ".5", is refused in KDL 2 only.
  size_t k = (word[0] == '+' || word[0] == '-') ? 1 : 0;
  if (digit_at(k) || (s.v2() && k < word.size() && word[k] == '.' && digit_at(k + 1)))
    return s.Fail(start, "invalid number '" + std::string(word) + "'; quote it if it is meant as a string");
  if (s.v2()) {
    for (std::string_view kw : {"true", "false", "null", "inf", "-inf", "nan"}) {
      if (word == kw)
        return s.Fail(start, "bare '" + std::string(word) + "' is not allowed: write #" + std::string(word) +
                                 " for the keyword or \"" + std::string(word) + "\" for the string");
    }
  }
  out->assign(word);
  return true;
}

}  // namespace ostrel::kdl
