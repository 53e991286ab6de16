#include "mcp/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::mcp {

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

LineReader::LineReader(int fd, size_t max_line_bytes) : fd_(fd), max_(max_line_bytes) {}

bool LineReader::TakeBuffered(Line& line) {
  size_t nl = buf_.find('\n', scanned_);
  if (nl == std::string::npos) {
    scanned_ = buf_.size();
    // Past the bound without an end: forget what came so far and skip the
    // rest of the line as it arrives.
    if (buf_.size() > max_) {
      discarding_ = true;
      buf_.clear();
      scanned_ = 0;
    }
    return false;
  }
  size_t end = nl > 0 && buf_[nl - 1] == '\r' ? nl - 1 : nl;
  bool tooLong = discarding_ || end > max_;
  line = tooLong ? Line{Line::Kind::kTooLong, ""} : Line{Line::Kind::kLine, buf_.substr(0, end)};
  buf_.erase(0, nl + 1);
  scanned_ = 0;
  discarding_ = false;
  return true;
}

bool LineReader::ReadChunk() {
  char chunk[kChunk];
  ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;  // nothing this time
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  buf_.append(chunk, static_cast<size_t>(n));
  return true;
}

LineReader::Line LineReader::Rest() {
  // A last line without its newline still counts.
  bool skipped = discarding_;
  discarding_ = false;
  if (skipped) return Line{Line::Kind::kTooLong, ""};
  if (buf_.empty()) return Line{Line::Kind::kEnd, ""};
  Line line{Line::Kind::kLine, std::move(buf_)};
  buf_.clear();
  scanned_ = 0;
  return line;
}

LineReader::Line LineReader::TryNext() {
  Line line;
  while (!TakeBuffered(line)) {
    if (ended_) return Rest();
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready == 0) return Line{Line::Kind::kNone, ""};
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ended_ = true;
      continue;
    }
    ReadChunk();
  }
  return line;
}

}  // namespace ostrel::mcp
