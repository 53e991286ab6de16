// An append-only log file that is moved aside when it would grow past a size
// limit. Every line is written with a single write on a descriptor opened
// with O_APPEND, so processes appending to the same file at once never
// interleave or lose lines; rotation by one process is noticed by the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::guard {

class RotatingFile {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  RotatingFile(std::string path, int64_t max_bytes, Clock now);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Not thread-safe; the audit writer serialises calls.
  Status Write(std::string_view line);

  // <dir>/<name without extension>-YYYY-MM-DDTHH-MM-SS.mmm<extension>, local time.
  static std::string RotatedName(const std::string& path, std::chrono::system_clock::time_point when);

 private:
  Status OpenForFirstWrite(int64_t line_size);
  Status ReopenIfMoved();
  Status Rotate();
  Status MoveAside();
  Status OpenCurrent(unsigned mode);
  void Close();

  std::string path_;
  int64_t max_bytes_;
  Clock now_;
  int fd_ = -1;
};

}  // namespace ostrel::guard
