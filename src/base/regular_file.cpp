#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/byte_size.h"
#include "base/file.h"
#include "base/prefault.h"

namespace ostrel {

namespace {

std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

std::unexpected<Error> NotRegular(const std::string& path, mode_t mode) {
  return Fail("open " + path + ": " + std::string(KindOf(mode)) + ", not a regular file");
}

}  // namespace

Result<RegularFile> RegularFile::Open(const std::string& path) {
  // Looked at before opening: a socket cannot be opened at all, and opening
  // some devices acts on them.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OsError("open", path, errno);
  if (!S_ISREG(st.st_mode)) return NotRegular(path, st.st_mode);
  // O_NONBLOCK: should the path become a FIFO in between, opening it does not
  // wait for a writer, and the second look below refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return OsError("open", path, errno);
  RegularFile file(fd, path, 0);
  if (::fstat(fd, &st) != 0) return OsError("open", path, errno);
  if (!S_ISREG(st.st_mode)) return NotRegular(path, st.st_mode);
  file.size_ = static_cast<uint64_t>(st.st_size);
  return file;
}

RegularFile::RegularFile(int fd, std::string path, uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> RegularFile::ReadAt(char* buffer, size_t n, uint64_t offset) const {
  for (;;) {
    ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return OsError("read", path_, errno);
  }
}

Result<FileIdentity> RegularFile::Identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return OsError("stat", path_, errno);
  constexpr int64_t kBillion = 1000000000;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size), int64_t{st.st_mtim.tv_sec} * kBillion + st.st_mtim.tv_nsec,
                      int64_t{st.st_ctim.tv_sec} * kBillion + st.st_ctim.tv_nsec};
}

Result<std::string> ReadRegularFile(const std::string& path, uint64_t limit) {
  auto file = RegularFile::Open(path);
  if (!file) return std::unexpected(file.error());
  return file->ReadAll(limit);
}

Result<std::optional<std::string>> ReadRegularFileIfPresent(const std::string& path, uint64_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  auto content = ReadRegularFile(path, limit);
  if (!content) return std::unexpected(content.error());
  return std::move(*content);
}

Status RegularFile::WithinLimit(uint64_t limit) const {
  if (size_ <= limit) return {};
  return Fail("read " + path_ + ": larger than " + ByteSizeText(limit) + ", the limit on files read into memory");
}

Result<std::string> RegularFile::ReadAll(uint64_t limit) const {
  auto tooLarge = [&] {
    return Fail("read " + path_ + ": larger than " + ByteSizeText(limit) + ", the limit on files read into memory");
  };
  if (size_ > limit) return tooLarge();
  // Read straight into the string: a description may run to megabytes, and a
  // copy through a buffer costs as much again. The room starts one byte past
  // the size the file had when opened, so that one that grew is noticed.
  std::string content;
  size_t room = static_cast<size_t>(size_) + 1;
  for (;;) {
    const size_t used = content.size();
    Result<size_t> n = 0;
    content.resize_and_overwrite(std::max(room, used + 1), [&](char* data, size_t size) {
      PrefaultForWrite(data + used, size - used);
      n = ReadAt(data + used, size - used, used);
      return n ? used + *n : used;
    });
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return content;
    if (content.size() > limit) return tooLarge();
    // Room is left until the file fills it, so the read that finds the end
    // needs no more; a file that filled it grew, and is read on in steps.
    if (content.size() == room) room = static_cast<size_t>(std::min<uint64_t>(content.size() + 65536, limit) + 1);
  }
}

uint64_t MaxInputBytes() { return OSTREL_MAX_INPUT_BYTES; }

Result<std::string> ReadInputFile(const std::string& path) { return ReadRegularFile(path, MaxInputBytes()); }

}  // namespace ostrel
