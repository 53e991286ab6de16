/*
 * Converts byte offsets to lines and columns by resuming a saved walk through the text, so calls
 * share and change that state.
 */
#include "kdl/position.h"

namespace ostrel::kdl {

LineColumn PositionTracker::At(size_t offset) {
  if (offset < offset_) {
    offset_ = 0;
    here_ = LineColumn{};
  }
  if (offset > text_.size()) offset = text_.size();
  while (offset_ < offset) {
    auto b = static_cast<unsigned char>(text_[offset_]);
    if (b >= 0x20 && b < 0x7F) {
      ++offset_;
      ++here_.column;
      continue;
    }
    if ((b & 0xC0) == 0x80) {  // continuation byte: part of the previous column
      ++offset_;
      continue;
    }
    size_t len = 0;
    char32_t c = DecodeAt(text_, offset_, &len);
    bool crlf = c == '\r' && offset_ + 1 < text_.size() && text_[offset_ + 1] == '\n';
    // Both bytes go at once, so asking for the '\n' of a CRLF gives column 1 of the next line.
    if (crlf) {
      offset_ += 2;
      ++here_.line;
      here_.column = 1;
    } else if (IsNewline(c, dialect_)) {
      offset_ += 1;
      ++here_.line;
      here_.column = 1;
    } else {
      // Steps over the lead byte alone; the continuation branch passes the rest without counting
      // them.
      offset_ += 1;
      ++here_.column;
    }
  }
  return here_;
}

}  // namespace ostrel::kdl
