// Line and column numbers (from 1) of byte offsets in a document: columns
// count code points, and CRLF is one newline.
#pragma once

#include <cstddef>
#include <string_view>

#include "kdl/chars.h"

namespace ostrel::kdl {

struct LineColumn {
  int line = 1;
  int column = 1;
};

// Walks forward through the text, so that positions asked for in increasing
// order cost time linear in the document size.
class PositionTracker {
 public:
  PositionTracker(std::string_view text, Dialect d) : text_(text), dialect_(d) {}
  // Offsets before the last one asked for restart the walk from the top.
  LineColumn At(size_t offset);

 private:
  std::string_view text_;
  Dialect dialect_;
  size_t offset_ = 0;
  LineColumn here_;
};

}  // namespace ostrel::kdl
