// Newline-delimited messages read from a file descriptor, one line at a time,
// with a bound on a line's length: a longer line is skipped to its end and
// reported, never held whole, so a client cannot make the reader buffer
// without bound.
#pragma once

#include <cstddef>
#include <string>

#include "base/context.h"

namespace ostrel::mcp {

class LineReader {
 public:
  struct Line {
    enum class Kind {
      kLine,     // `text` holds the line, without its newline (and a CR before it)
      kTooLong,  // a line longer than the bound was skipped
      kEnd,      // end of input (or a read error, which ends it alike)
      kStopped,  // the context ended while waiting
    };
    Kind kind = Kind::kEnd;
    std::string text;
  };

  LineReader(int fd, size_t max_line_bytes);

  // Waits for the next line. The context is checked while waiting, so a
  // cancel reaches a reader blocked on a quiet input.
  Line Next(const Context& ctx);

 private:
  // The next complete line already in the buffer, if any.
  bool TakeBuffered(Line& line);
  // Reads what is available; false at end of input or when ctx ended.
  bool Fill(const Context& ctx, Line& stop);

  int fd_;
  size_t max_;
  std::string buf_;
  size_t scanned_ = 0;       // bytes of buf_ known to hold no newline
  bool discarding_ = false;  // inside a line already known to be too long
  bool ended_ = false;
};

}  // namespace ostrel::mcp
