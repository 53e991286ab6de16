// A cursor over a KDL document: peeking at code points, skipping white space,
// comments and line continuations, and keeping the first error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kdl/chars.h"

namespace ostrel::kdl {

class Scanner {
 public:
  Scanner(std::string_view text, Dialect d) : text_(text), dialect_(d) {}

  Dialect dialect() const { return dialect_; }
  bool v2() const { return dialect_ == Dialect::V2; }
  std::string_view text() const { return text_; }
  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p; }
  bool AtEnd() const { return pos_ >= text_.size(); }

  // The byte at the cursor, 0 at the end; enough to test for ASCII syntax.
  char Byte() const { return AtEnd() ? '\0' : text_[pos_]; }
  char ByteAt(size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
  char32_t Peek(size_t* len = nullptr) const { return PeekAt(pos_, len); }
  char32_t PeekAt(size_t at, size_t* len = nullptr) const {
    size_t n = 0;
    char32_t c = DecodeAt(text_, at, &n);
    if (len) *len = n;
    return c;
  }
  bool StartsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  void Skip(size_t n) { pos_ += n; }
  // The run of identifier characters at `at`: an identifier, or the extent of
  // a number or keyword, so that "1abc" or "#truex" are refused whole.
  std::string_view WordAt(size_t at) const;

  // Length in bytes of the newline at `at` (2 for CRLF), 0 when there is none.
  size_t NewlineLength(size_t at) const;
  bool AtNewline() const { return NewlineLength(pos_) != 0; }
  bool AtSpace() const;

  // Records the error unless one is already recorded; always returns false.
  bool Fail(size_t at, std::string message);
  size_t error_offset() const { return error_offset_; }
  const std::string& error_message() const { return error_message_; }

  // Each returns false once an error is recorded (an unclosed /* comment, a
  // line continuation without a newline).
  bool SkipWs();          // spaces and /* */ comments
  bool SkipNodeSpace();   // ws and line continuations: space inside a node
  bool SkipLineSpace();   // node space, newlines and // comments
  void SkipLineComment(); // from "//" through the end of its line

 private:
  bool SkipBlockComment();
  bool SkipLineContinuation();

  std::string_view text_;
  Dialect dialect_;
  size_t pos_ = 0;
  bool failed_ = false;
  size_t error_offset_ = 0;
  std::string error_message_;
};

}  // namespace ostrel::kdl
