/*
 * Moves a cursor over the text and skips the gaps between tokens. The skipping methods are
 * layered: SkipWs takes spaces and block comments, SkipNodeSpace adds line continuations, and
 * SkipLineSpace adds newlines and line comments. Those that can fail record the error through Fail
 * and return false, which callers pass on.
 */
#include "kdl/scanner.h"

namespace ostrel::kdl {

// Looks ahead without moving `pos_`, so callers advance by the word's size themselves; an empty
// result means no identifier character stands at `at`.
std::string_view Scanner::WordAt(size_t at) const {
  size_t end = at;
  for (;;) {
    auto b = static_cast<unsigned char>(ByteAt(end));
    if (b != 0 && b < 0x80) {
      if (!IsAsciiIdentifierByte(b, dialect_)) break;
      ++end;
      continue;
    }
    size_t len = 0;
    char32_t c = PeekAt(end, &len);
    if (!IsIdentifierChar(c, dialect_)) break;
    end += len;
  }
  return text_.substr(at, end - at);
}

size_t Scanner::NewlineLength(size_t at) const {
  if (at >= text_.size()) return 0;
  char b = text_[at];
  if (b == '\n' || b == '\f') return 1;
  if (b == '\r') return ByteAt(at + 1) == '\n' ? 2 : 1;
  if (b == '\v') return v2() ? 1 : 0;
  if (static_cast<unsigned char>(b) < 0x80) return 0;
  size_t len = 0;
  char32_t c = PeekAt(at, &len);
  return IsNewline(c, dialect_) ? len : 0;
}

bool Scanner::AtSpace() const {
  char b = Byte();
  if (b == ' ' || b == '\t') return true;
  if (static_cast<unsigned char>(b) < 0x80) return false;
  return IsUnicodeSpace(Peek(), dialect_);
}

bool Scanner::Fail(size_t at, std::string message) {
  // The first error wins, so a later failure cannot replace its offset and message.
  if (!failed_) {
    failed_ = true;
    error_offset_ = at;
    error_message_ = std::move(message);
  }
  return false;
}

bool Scanner::SkipBlockComment() {
  size_t open = pos_;
  pos_ += 2;
  int depth = 1;  // comments nest; counted, not recursed, so depth cannot exhaust the stack
  while (depth > 0) {
    // Reported at the opening, since the end of the text says little about which comment was left
    // open.
    if (AtEnd()) return Fail(open, "unclosed comment: '/*' has no matching '*/'");
    if (StartsWith("/*")) {
      ++depth;
      pos_ += 2;
    } else if (StartsWith("*/")) {
      --depth;
      pos_ += 2;
    } else {
      ++pos_;  // bytes of multi-byte characters never look like '/' or '*'
    }
  }
  return true;
}

bool Scanner::SkipWs() {
  for (;;) {
    if (AtSpace()) {
      size_t len = 0;
      Peek(&len);
      pos_ += len;
    } else if (StartsWith("/*")) {
      if (!SkipBlockComment()) return false;
    } else {
      return true;
    }
  }
}

void Scanner::SkipLineComment() {
  pos_ += 2;
  while (!AtEnd()) {
    if (size_t n = NewlineLength(pos_)) {
      // The newline is consumed too, so a caller must not expect another one to end the line.
      pos_ += n;
      return;
    }
    size_t len = 0;
    Peek(&len);
    pos_ += len;
  }
}

bool Scanner::SkipLineContinuation() {
  size_t backslash = pos_;
  ++pos_;
  if (!SkipWs()) return false;
  if (StartsWith("//")) {
    SkipLineComment();
    return true;
  }
  if (size_t n = NewlineLength(pos_)) {
    pos_ += n;
    return true;
  }
  // In KDL 2 the end of input may stand in for the newline; KDL 1 reports an error at the
  // backslash.
  if (AtEnd() && v2()) return true;
  return Fail(backslash, "line continuation '\\' must be followed by a newline");
}

bool Scanner::SkipNodeSpace() {
  for (;;) {
    if (!SkipWs()) return false;
    // Loops because another continuation may follow on the next line.
    if (Byte() != '\\') return true;
    if (!SkipLineContinuation()) return false;
  }
}

bool Scanner::SkipLineSpace() {
  for (;;) {
    // KDL 1 allows line continuations only inside a node.
    if (!(v2() ? SkipNodeSpace() : SkipWs())) return false;
    // A newline restarts the loop, so blank lines, indentation and comment lines are passed in one
    // call.
    if (size_t n = NewlineLength(pos_)) {
      pos_ += n;
    } else if (StartsWith("//")) {
      SkipLineComment();
    } else {
      return true;
    }
  }
}

}  // namespace ostrel::kdl
