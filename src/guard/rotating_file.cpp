#include "guard/rotating_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/file.h"

namespace ostrel::guard {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Fails with EEXIST instead of overwriting an earlier rotation of the same
// millisecond.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name too.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  return unlink(from.c_str()) == 0;
}

// Why room cannot be reserved: the system's text of the error.
std::unexpected<Error> NoRoom(int err) { return Fail(std::strerror(err)); }

// Room for `bytes` new bytes where the file system allocates nothing ahead:
// that much space free to this user.
Status CheckFreeSpace(int fd, const std::string& path, int64_t bytes) {
  struct statvfs fs;
  if (fstatvfs(fd, &fs) != 0) return OsError("statvfs", path, errno);
  if (static_cast<uint64_t>(bytes) > static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize) return NoRoom(ENOSPC);
  return {};
}

}  // namespace

RotatingFile::RotatingFile(std::string path, int64_t max_bytes, Clock now, BeforeOpen before_open)
    : path_(std::move(path)), max_bytes_(max_bytes), now_(std::move(now)), before_open_(std::move(before_open)) {}

RotatingFile::~RotatingFile() { Close(); }

void RotatingFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string RotatingFile::RotatedName(const std::string& path, std::chrono::system_clock::time_point when) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < base) dot = path.size();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  struct tm local;
  localtime_r(&secs, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02dT%02d-%02d-%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return path.substr(0, dot) + stamp + path.substr(dot);
}

Result<int> RotatingFile::OpenForAppend(const std::string& path, unsigned mode) {
  // O_NOFOLLOW: a link planted at the path would send every line to its
  // target, and a dangling one would create it. O_NONBLOCK: a FIFO without a
  // reader fails at once instead of blocking (and is refused below).
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    if ((err == ELOOP || err == ENXIO) && lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        return Fail("open " + path + ": a symbolic link, which the log is never written through");
      }
      if (!S_ISREG(st.st_mode)) return Fail("open " + path + ": not a regular file");
    }
    return OsError("open", path, err);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail("open " + path + ": not a regular file");
  }
  return fd;
}

Status RotatingFile::OpenCurrent(unsigned mode) {
  if (before_open_) {
    if (auto allowed = before_open_(); !allowed) return allowed;
  }
  auto fd = OpenForAppend(path_, mode);
  if (!fd) return std::unexpected(fd.error());
  Close();
  fd_ = *fd;
  // Opened first, or after a rotation: either way not the file a line was
  // cut short in.
  cut_line_ = false;
  return {};
}

Status RotatingFile::OpenForFirstWrite(int64_t line_size) {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT) return OsError("stat", path_, errno);
    return OpenCurrent(0600);
  }
  if (auto opened = OpenCurrent(0600); !opened) return opened;
  if (st.st_size + line_size >= max_bytes_) return Rotate();
  return {};
}

// Another process may have rotated the file since we opened it: follow the
// path to the current file.
Result<int64_t> RotatingFile::FollowPath() {
  struct stat at_path, ours;
  if (fstat(fd_, &ours) != 0) return OsError("stat", path_, errno);
  if (stat(path_.c_str(), &at_path) == 0 && SameFile(at_path, ours)) return static_cast<int64_t>(ours.st_size);
  if (auto reopened = OpenCurrent(ours.st_mode & 0777); !reopened) return std::unexpected(reopened.error());
  if (fstat(fd_, &ours) != 0) return OsError("stat", path_, errno);
  return static_cast<int64_t>(ours.st_size);
}

// Moves the current file aside and starts a new one with the same mode. The
// move never replaces an existing file, and the lock on the old file keeps two
// processes from rotating the same file twice.
Status RotatingFile::Rotate() {
  int old = fd_;
  flock(old, LOCK_EX);
  Status moved = MoveAside();
  // On success the old descriptor is closed, which releases the lock.
  if (!moved) flock(old, LOCK_UN);
  return moved;
}

Status RotatingFile::MoveAside() {
  struct stat ours, at_path;
  if (fstat(fd_, &ours) != 0) return OsError("stat", path_, errno);
  unsigned mode = ours.st_mode & 0777;
  if (stat(path_.c_str(), &at_path) != 0 || !SameFile(ours, at_path)) return OpenCurrent(mode);  // already rotated
  for (int attempt = 0;; ++attempt) {
    std::string target = RotatedName(path_, now_());
    if (MoveWithoutReplacing(path_, target)) break;
    if (errno != EEXIST || attempt >= 100) return OsError("rename", path_, errno);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the next name is a millisecond later
  }
  return OpenCurrent(mode);
}

Status RotatingFile::Reserve(int64_t bytes) const {
  auto fd = OpenForAppend(path_, 0600);
  if (!fd) return std::unexpected(fd.error());
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{*fd};
  struct stat st;
  if (fstat(*fd, &st) != 0) return OsError("stat", path_, errno);
  // Past the size limit the lines go to a new file, which starts empty.
  const bool rotates = st.st_size + bytes > max_bytes_;
  const int64_t end = rotates ? bytes : st.st_size + bytes;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(end) > limit.rlim_cur) {
    return NoRoom(EFBIG);
  }
  if (rotates) return CheckFreeSpace(*fd, path_, bytes);
  if (fallocate(*fd, FALLOC_FL_KEEP_SIZE, st.st_size, bytes) == 0) return {};
  if (errno == EOPNOTSUPP || errno == ENOSYS) return CheckFreeSpace(*fd, path_, bytes);
  return NoRoom(errno);
}

Status RotatingFile::Write(std::string_view line) {
  int64_t size = static_cast<int64_t>(line.size());
  if (size > max_bytes_) {
    return Fail("write length " + std::to_string(size) + " exceeds maximum file size " + std::to_string(max_bytes_));
  }
  // The size before this line: what a write cut short is taken back to.
  int64_t before = 0;
  if (fd_ < 0) {
    if (auto opened = OpenForFirstWrite(size); !opened) return opened;
    struct stat st;
    if (fstat(fd_, &st) != 0) return OsError("stat", path_, errno);
    before = st.st_size;
  } else {
    auto current = FollowPath();
    if (!current) return std::unexpected(current.error());
    before = *current;
    if (before + size > max_bytes_) {
      if (auto rotated = Rotate(); !rotated) return rotated;
      struct stat st;
      if (fstat(fd_, &st) != 0) return OsError("stat", path_, errno);
      before = st.st_size;
    }
  }
  // A line cut short before, and not taken back, must not swallow this one.
  std::string own_line;
  if (cut_line_) {
    own_line.reserve(line.size() + 1);
    own_line.append("\n").append(line);
    line = own_line;
  }
  ssize_t n = write(fd_, line.data(), line.size());
  if (n < 0) return OsError("write", path_, errno);
  if (n != static_cast<ssize_t>(line.size())) return TakeBack(before, n, static_cast<int64_t>(line.size()));
  cut_line_ = false;
  return {};
}

// When the file grew by exactly the bytes just written, they are ours and
// are removed, so the file ends with a whole line again. When another process
// appended in between, ours cannot be told apart from its bytes, and the next
// line written here starts on a line of its own instead.
Status RotatingFile::TakeBack(int64_t size_before, int64_t written, int64_t wanted) {
  std::string what =
      "write " + path_ + ": short write, " + std::to_string(written) + " of " + std::to_string(wanted) + " bytes";
  if (written == 0) return Fail(what);
  struct stat after;
  if (fstat(fd_, &after) == 0 && after.st_size == size_before + written && ftruncate(fd_, size_before) == 0) {
    return Fail(what + "; the partial line was removed");
  }
  cut_line_ = true;
  return Fail(what + "; the next line starts on a line of its own");
}

}  // namespace ostrel::guard
