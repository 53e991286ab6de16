// Files a user names (a request body, an upload, a replacement API
// description) may be anything the path reaches: a FIFO blocks its reader
// until a writer comes, and a device such as /dev/zero never ends. Only
// regular files are opened, never waiting on the way, and what is read into
// memory is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace ostrel {

// What tells one state of a file from another without reading it: where it
// lives (device and inode), its size, and when its content (mtime) or its
// inode (ctime, which no one can set back) last changed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class RegularFile {
 public:
  // "open PATH: <reason>" when it cannot be opened, and "open PATH: a FIFO,
  // not a regular file" (a directory, a character device, ...) when the path
  // names anything but a regular file.
  static Result<RegularFile> Open(const std::string& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  const std::string& Path() const { return path_; }
  // The size when the file was opened.
  uint64_t Size() const { return size_; }
  // Up to `n` bytes from `offset`, 0 at the end of the file; "read PATH:
  // <reason>" on failure. Reads at an offset, so copies of one body can be
  // sent without sharing a position.
  Result<size_t> ReadAt(char* buffer, size_t n, uint64_t offset) const;
  // The whole content, refused with "read PATH: larger than <limit>, the
  // limit on files read into memory" past `limit` bytes (also when the file
  // grows past it while being read).
  Result<std::string> ReadAll(uint64_t limit) const;
  // ReadAll's refusal of a file that was larger than `limit` when opened.
  Status WithinLimit(uint64_t limit) const;
  // The open file's identity now ("stat PATH: <reason>").
  Result<FileIdentity> Identity() const;

 private:
  RegularFile(int fd, std::string path, uint64_t size);

  int fd_ = -1;
  std::string path_;
  uint64_t size_ = 0;
};

// The whole content of the regular file at `path`, refused with "read PATH:
// larger than <limit>, the limit on files read into memory" when it holds more
// than `limit` bytes (also when it grows past it while being read).
Result<std::string> ReadRegularFile(const std::string& path, uint64_t limit);

// ReadRegularFile, with nothing for a path where no file is (a missing file
// or directory on the way): for files that are optional, such as a tool's
// configuration under the home directory.
Result<std::optional<std::string>> ReadRegularFileIfPresent(const std::string& path, uint64_t limit);

// The build's limit on a local input read whole into memory
// (OSTREL_MAX_INPUT_BYTES).
uint64_t MaxInputBytes();

// ReadRegularFile with MaxInputBytes(): for the files named on the command
// line or in the environment.
Result<std::string> ReadInputFile(const std::string& path);

}  // namespace ostrel
