// An append-only log file that is moved aside when it would grow past a size
// limit. Every line is written with a single write on a descriptor opened
// with O_APPEND, so processes appending to the same file at once never
// interleave or lose lines; rotation by one process is noticed by the others.
// Only whole lines are left behind: a write cut short (a full disk, a
// file-size limit) is taken back. The file is never opened through a
// symbolic link, nor when it is anything but a regular file.
//
// A line costs one fstat of the open file, one stat of the path and the
// write: the path is opened again only when it no longer names the open
// file, and every open is preceded by the owner's check of where the path
// leads (`BeforeOpen`), so a check of the directory is paid per open, not per
// line.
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
  // Runs before the path is opened (first, after another process rotated
  // the file, after a rotation of our own); a failure is the write's.
  using BeforeOpen = std::function<Status()>;

  RotatingFile(std::string path, int64_t max_bytes, Clock now, BeforeOpen before_open = nullptr);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Not thread-safe; the audit writer serialises calls. A write cut short
  // fails ("short write ...") after its bytes were removed again; should that
  // not be possible, the next line starts with a newline of its own.
  Status Write(std::string_view line);

  // Makes sure `bytes` more can be appended to the file at the path (to a
  // new one when they would take it past the size limit, which rotates it):
  // the process's file-size limit (RLIMIT_FSIZE) leaves room for them, and
  // the file system has allocated their blocks past the end of the file,
  // where readers do not see them and the next lines are written into. A file
  // system that cannot allocate ahead must have that much space free. Fails
  // with the cause ("File too large", "No space left on device", ...).
  Status Reserve(int64_t bytes) const;

  // `path` opened for appending, created with `mode` when missing: never
  // through a symbolic link ("open PATH: a symbolic link, which the log is
  // never written through"), only a regular file ("open PATH: not a regular
  // file"), and without waiting (a FIFO would block its opener); otherwise
  // "open PATH: <cause>". The caller closes the descriptor.
  static Result<int> OpenForAppend(const std::string& path, unsigned mode);

  // <dir>/<name without extension>-YYYY-MM-DDTHH-MM-SS.mmm<extension>, local time.
  static std::string RotatedName(const std::string& path, std::chrono::system_clock::time_point when);

 private:
  Status OpenForFirstWrite(int64_t line_size);
  // The size of the file the path names, reopened first when another
  // process moved the open one aside.
  Result<int64_t> FollowPath();
  Status Rotate();
  Status MoveAside();
  Status OpenCurrent(unsigned mode);
  Status TakeBack(int64_t size_before, int64_t written, int64_t wanted);
  void Close();

  std::string path_;
  int64_t max_bytes_;
  Clock now_;
  BeforeOpen before_open_;
  int fd_ = -1;
  // A cut-short line could not be taken back: the file may end mid-line.
  bool cut_line_ = false;
};

}  // namespace ostrel::guard
