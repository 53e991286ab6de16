#include "local/derived_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "base/digest64.h"
#include "base/hex.h"
#include "base/random.h"
#include "base/regular_file.h"
#include "base/sha256.h"
#include "local/fs.h"

namespace ostrel::local {

namespace {

constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'D', 'R', 'V', '1'};

// An entry: this header, then the derived bytes.
struct EntryHeader {
  char magic[8] = {};
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t digest = 0;  // Digest64 of the content
  uint64_t derived_size = 0;
};
static_assert(sizeof(EntryHeader) == 64);

EntryHeader HeaderFor(const FileIdentity& id, uint64_t digest, uint64_t derivedSize) {
  EntryHeader h;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.device = id.device;
  h.inode = id.inode;
  h.size = id.size;
  h.mtime_ns = id.mtime_ns;
  h.ctime_ns = id.ctime_ns;
  h.digest = digest;
  h.derived_size = derivedSize;
  return h;
}

// Owned by this user, writable by no one else.
bool Private(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// A descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The cache directory, opened once it is known to be private: entries are
// then opened relative to what was checked, so the directory cannot be
// swapped for another between the check and the use.
Fd OpenPrivateDir(const std::string& dir) {
  (void)MakeDirs(dir, 0700);
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || !Private(st)) return Fd(-1);
  return fd;
}

bool ReadFully(int fd, char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// The entry's derived bytes, when it is a private regular file made for
// this identity and digest.
std::optional<std::string> Load(const Fd& dir, const std::string& name, const EntryHeader& wanted,
                                uint64_t maxBytes) {
  Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !Private(st)) return std::nullopt;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size < sizeof(EntryHeader) || size > maxBytes) return std::nullopt;
  EntryHeader header;
  if (!ReadFully(fd.get(), reinterpret_cast<char*>(&header), sizeof header)) return std::nullopt;
  EntryHeader expected = wanted;
  expected.derived_size = size - sizeof header;
  if (std::memcmp(&header, &expected, sizeof header) != 0) return std::nullopt;
  std::string derived(expected.derived_size, '\0');
  if (!ReadFully(fd.get(), derived.data(), derived.size())) return std::nullopt;
  return derived;
}

// Written under a name of its own and renamed into place, so that a reader
// sees a whole entry or none.
void Store(const Fd& dir, const std::string& name, const EntryHeader& header, std::string_view derived) {
  unsigned char salt[8];
  if (!RandomBytes(salt, sizeof salt)) return;
  const std::string temp = name + ".tmp-" + HexLower(std::string_view(reinterpret_cast<const char*>(salt), sizeof salt));
  Fd fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) return;
  bool written = WriteFully(fd.get(), std::string_view(reinterpret_cast<const char*>(&header), sizeof header)) &&
                 WriteFully(fd.get(), derived);
  if (!written || ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
  }
}

}  // namespace

std::string DerivedCache::EntryName(const std::string& path) const {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
  }
  return Sha256Hex(CleanPath(absolute));
}

std::string DerivedCache::EntryPath(const std::string& path) const { return dir_ + "/" + EntryName(path); }

Result<DerivedCache::Reading> DerivedCache::Read(const std::string& path, uint64_t limit, const Derive& derive) const {
  auto file = RegularFile::Open(path);
  if (!file) return std::unexpected(file.error());
  auto before = file->Identity();
  auto content = file->ReadAll(limit);
  if (!content) return std::unexpected(content.error());
  auto after = file->Identity();
  Reading out;
  out.content = std::move(*content);
  // A file written to while it was read: what was read may be no state the
  // file ever had at rest, so nothing is cached for it.
  if (!before || !after || *before != *after || after->size != out.content.size()) {
    out.derived = derive(out.content);
    return out;
  }
  const std::string name = EntryName(path);
  const Fd dir = OpenPrivateDir(dir_);
  const EntryHeader wanted = HeaderFor(*after, Digest64(out.content), 0);
  if (dir.ok()) {
    if (auto hit = Load(dir, name, wanted, max_entry_bytes_)) {
      out.derived = std::move(*hit);
      out.from_cache = true;
      return out;
    }
  }
  out.derived = derive(out.content);
  if (dir.ok() && out.derived && sizeof(EntryHeader) + out.derived->size() <= max_entry_bytes_) {
    Store(dir, name, HeaderFor(*after, wanted.digest, out.derived->size()), *out.derived);
  }
  return out;
}

}  // namespace ostrel::local
