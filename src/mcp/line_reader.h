// Newline-delimited messages read from a file descriptor, one line at a time
// and never waiting (the caller waits for input: SharedInput), with a bound
// on a line's length: a longer line is skipped to its end and reported, never
// held whole, so a client cannot make the reader buffer without bound.
#pragma once

#include <cstddef>
#include <string>


namespace ostrel::mcp {

class LineReader {
 public:
  struct Line {
    enum class Kind {
      kLine,     // `text` holds the line, without its newline (and a CR before it)
      kTooLong,  // a line longer than the bound was skipped
      kEnd,      // end of input (or a read error, which ends it alike)
      kNone,     // no complete line yet
    };
    Kind kind = Kind::kEnd;
    std::string text;
  };

  LineReader(int fd, size_t max_line_bytes);

  // The next line if it is complete now: kNone when the input holds nothing
  // more yet, kEnd once it ended.
  Line TryNext();

 private:
  // At the end of input: what is left of the buffer, as Next reports it.
  Line Rest();
  // Reads once what the descriptor holds; false at end of input.
  bool ReadChunk();
  // The next complete line already in the buffer, if any.
  bool TakeBuffered(Line& line);

  int fd_;
  size_t max_;
  std::string buf_;
  size_t scanned_ = 0;       // bytes of buf_ known to hold no newline
  bool discarding_ = false;  // inside a line already known to be too long
  bool ended_ = false;
};

}  // namespace ostrel::mcp
