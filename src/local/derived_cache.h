// What a run derives from a file (the prepared index of an API description
// given at run time), kept in a directory so that later runs take it instead
// of reading the whole file and deriving it again.
//
// An entry is found by the file's path and served only for the very file it
// was derived from, as git's index and ccache's direct mode tell a file
// unchanged: its identity (device, inode, size, modification and change
// times) must be the one it had when the entry was made. The change time is
// set by the system on every change and cannot be set back, so a file
// changed in place, replaced by another, or put in another's place shows
// another identity. A change within one tick of the file system's clock
// would not: an entry made for a file changed less than two seconds before
// (by this machine's clock) is kept with a digest of the content, and served
// only once the content read then has that digest. Such an entry is
// replaced by a plain one the first time it is served after those seconds.
//
// Entries are read from a real directory (not a symbolic link) owned by the
// user and writable by no one else, and only from regular files owned by the
// user that no one else may write; anything else is never read, nor written
// to. Every problem with the cache is a miss, never an error: the caller
// derives afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/regular_file.h"

namespace ostrel::local {

class DerivedCache {
 public:
  // Nanoseconds since the epoch, by the wall clock.
  using Clock = std::function<int64_t()>;

  // Entries larger than `max_entry_bytes` are neither read nor written.
  // `now` replaces the wall clock (tests); absent: the system clock.
  DerivedCache(std::string dir, uint64_t max_entry_bytes, Clock now = nullptr)
      : dir_(std::move(dir)), max_entry_bytes_(max_entry_bytes), now_(std::move(now)) {}

  using Derive = std::function<std::optional<std::string>(std::string_view content)>;

  struct Reading {
    RegularFile file;       // open, as it was when `identity` was taken
    FileIdentity identity;
    // The whole content, when it was read: whenever the entry was not
    // served on the file's identity alone.
    std::optional<std::string> content;
    std::optional<std::string> derived;  // what `derive` makes (or made) of the content
    bool from_cache = false;
  };

  // The regular file at `path` (its errors, and a file larger than `limit`,
  // refused as ReadRegularFile refuses them), with what `derive` makes of its
  // content: the entry stored for this very file, else derived now from the
  // content read whole and stored. Nothing derived, nothing stored.
  Result<Reading> Open(const std::string& path, uint64_t limit, const Derive& derive) const;

  // Where the entry for `path` lives: Dir/<SHA-256 of the absolute path,
  // 64 lowercase hexadecimal digits>.
  std::string EntryPath(const std::string& path) const;

 private:
  std::string EntryName(const std::string& path) const;
  int64_t Now() const;

  std::string dir_;
  uint64_t max_entry_bytes_;
  Clock now_;
};

}  // namespace ostrel::local
