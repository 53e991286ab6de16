#include "local/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"

namespace ostrel::local {
namespace {

enum class Kind { kMissing, kDir, kOther };

Kind KindOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Kind::kMissing;
  return S_ISDIR(st.st_mode) ? Kind::kDir : Kind::kOther;
}

}  // namespace

Status MakeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return {};
  switch (KindOf(dir)) {
    case Kind::kDir:
      return {};
    case Kind::kOther:
      return OsError("mkdir", dir, ENOTDIR);
    case Kind::kMissing:
      break;
  }
  std::string parent = DirName(CleanPath(dir));
  if (parent != dir && parent != "." && parent != "/") {
    if (auto made = MakeDirs(parent, mode); !made) return made;
  }
  if (mkdir(dir.c_str(), mode) != 0 && !(errno == EEXIST && KindOf(dir) == Kind::kDir)) return OsError("mkdir", dir, errno);
  return {};
}

Status CheckOwnDir(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return OsError("lstat", dir, errno);
  if (S_ISLNK(st.st_mode)) return Fail(dir + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return Fail(dir + " is not a directory");
  if (st.st_uid != geteuid()) {
    return Fail(dir + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user (uid " +
                std::to_string(geteuid()) + ")");
  }
  return {};
}

Status CheckPrivateDir(const std::string& dir) {
  if (auto own = CheckOwnDir(dir); !own) return own;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return OsError("lstat", dir, errno);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Fail(dir + " can be written by others (mode " + mode + ")");
  }
  return {};
}

Status WriteFileAtomic(const std::string& path, std::string_view content) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());  // mode 0600
  if (fd < 0) return OsError("open", temp, errno);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      unlink(temp.c_str());
      return OsError("write", path, err);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return OsError("close", path, err);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return OsError("rename", path, err);
  }
  return {};
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return CleanPath(path.substr(0, slash + 1));
}

}  // namespace ostrel::local
