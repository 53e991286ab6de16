#include "local/derived_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

#include "base/digest64.h"
#include "base/hex.h"
#include "base/prefault.h"
#include "base/random.h"
#include "base/sha256.h"
#include "local/fs.h"

namespace ostrel::local {

namespace {

constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'D', 'R', 'V', '2'};

// Longer than a tick of any file system's clock (some keep whole seconds,
// FAT's modification times two): a file changed less than this before it
// was read could change again with no new time to show it.
constexpr int64_t kRacyNs = 2'000'000'000;

// An entry: this header, then the derived bytes.
struct EntryHeader {
  char magic[8] = {};
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t racy = 0;    // 1: served only for content of this digest
  uint64_t digest = 0;  // Digest64 of the content, for a racy entry
  uint64_t derived_size = 0;
};
static_assert(sizeof(EntryHeader) == 72);

EntryHeader HeaderFor(const FileIdentity& id, uint64_t derivedSize = 0) {
  EntryHeader h;
  h.derived_size = derivedSize;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.device = id.device;
  h.inode = id.inode;
  h.size = id.size;
  h.mtime_ns = id.mtime_ns;
  h.ctime_ns = id.ctime_ns;
  return h;
}

bool Racy(const FileIdentity& id, int64_t now) { return std::max(id.mtime_ns, id.ctime_ns) > now - kRacyNs; }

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

struct Entry {
  bool racy = false;
  uint64_t digest = 0;
  std::string derived;
};

// The entry, when it is a private regular file made for this identity.
std::optional<Entry> Load(const Fd& dir, const std::string& name, const FileIdentity& id, uint64_t maxBytes) {
  Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !Private(st)) return std::nullopt;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size < sizeof(EntryHeader) || size > maxBytes) return std::nullopt;
  EntryHeader header;
  if (!ReadFully(fd.get(), reinterpret_cast<char*>(&header), sizeof header)) return std::nullopt;
  const EntryHeader wanted = HeaderFor(id);
  if (std::memcmp(&header, &wanted, offsetof(EntryHeader, racy)) != 0 || header.racy > 1 ||
      header.derived_size != size - sizeof header) {
    return std::nullopt;
  }
  Entry entry{header.racy == 1, header.digest, {}};
  bool read = false;
  // Read straight into the string, not over zeros first: an index may run
  // to megabytes.
  entry.derived.resize_and_overwrite(header.derived_size, [&](char* data, size_t n) {
    PrefaultForWrite(data, n);
    read = ReadFully(fd.get(), data, n);
    return n;
  });
  if (!read) return std::nullopt;
  return entry;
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

// The file still has the identity it had before its content was read, and
// all of that content was read: what was read is a state the file was in.
bool Stable(const RegularFile& file, const FileIdentity& id, const std::string& content) {
  auto after = file.Identity();
  return after && *after == id && content.size() == id.size;
}

}  // namespace

int64_t DerivedCache::Now() const {
  if (now_) return now_();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string DerivedCache::EntryName(const std::string& path) const {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
  }
  return Sha256Hex(CleanPath(absolute));
}

std::string DerivedCache::EntryPath(const std::string& path) const { return dir_ + "/" + EntryName(path); }

Result<DerivedCache::Reading> DerivedCache::Open(const std::string& path, uint64_t limit, const Derive& derive) const {
  auto file = RegularFile::Open(path);
  if (!file) return std::unexpected(file.error());
  if (auto within = file->WithinLimit(limit); !within) return std::unexpected(within.error());
  // Taken before anything is read: a change after it shows in the times.
  const int64_t now = Now();
  auto id = file->Identity();
  Reading out{std::move(*file), id.value_or(FileIdentity{}), std::nullopt, std::nullopt, false};
  const std::string name = EntryName(path);
  const Fd dir = id ? OpenPrivateDir(dir_) : Fd(-1);
  if (dir.ok()) {
    if (auto entry = Load(dir, name, out.identity, max_entry_bytes_)) {
      if (!entry->racy) {
        out.derived = std::move(entry->derived);
        out.from_cache = true;
        return out;
      }
      auto content = out.file.ReadAll(limit);
      if (!content) return std::unexpected(content.error());
      if (Stable(out.file, out.identity, *content) && Digest64(*content) == entry->digest) {
        // No longer changed so lately: kept as a plain entry from now on.
        if (!Racy(out.identity, now)) Store(dir, name, HeaderFor(out.identity, entry->derived.size()), entry->derived);
        out.content = std::move(*content);
        out.derived = std::move(entry->derived);
        out.from_cache = true;
        return out;
      }
      out.content = std::move(*content);
    }
  }
  if (!out.content) {
    auto content = out.file.ReadAll(limit);
    if (!content) return std::unexpected(content.error());
    out.content = std::move(*content);
  }
  out.derived = derive(*out.content);
  if (dir.ok() && out.derived && sizeof(EntryHeader) + out.derived->size() <= max_entry_bytes_ &&
      Stable(out.file, out.identity, *out.content)) {
    EntryHeader header = HeaderFor(out.identity, out.derived->size());
    if (Racy(out.identity, now)) {
      header.racy = 1;
      header.digest = Digest64(*out.content);
    }
    Store(dir, name, header, *out.derived);
  }
  return out;
}

}  // namespace ostrel::local
