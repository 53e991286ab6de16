// A small file-backed cache: each key in a file of its own under Dir, with the
// time it was stored and a time-to-live, served while fresh. Every problem on
// reading is a miss, never an error.
//
// An entry is a file anyone who can write the cache directory may have
// planted, so it is read like any other hostile input: only a regular file (a
// FIFO there would block every run), and only up to a bound each use of the
// cache chooses for itself (a repository root takes a few hundred bytes, the
// joined list of a collection may take megabytes).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"
#include "base/regular_file.h"
#include "base/rfc3339.h"

namespace ostrel::local {

// The value of a fresh entry, read from its file a piece at a time
// (Cache::GetInPieces): a value of megabytes is passed on without ever being
// held whole.
class StoredValue {
 public:
  // The next piece of the value (at most 48 KiB), empty at its end; nothing
  // when the file can no longer be read or its text is not canonical Base64
  // (Get, which reads the file whole, decides then what the entry holds).
  std::optional<std::string_view> Next();
  // Back to the value's first piece.
  void Rewind() { at_ = begin_; }
  const std::string& Path() const { return file_.Path(); }

 private:
  friend class Cache;
  StoredValue(RegularFile file, uint64_t begin, uint64_t end);

  RegularFile file_;
  uint64_t begin_, end_, at_;
  std::string text_;   // the Base64 of one piece, as read
  std::string piece_;  // what it decodes to
};

class Cache {
 public:
  using Clock = std::function<WallTime()>;

  // Entry files larger than `max_entry_bytes` are never read (a miss) nor
  // written (Set fails). `now` replaces the wall clock (tests); absent: the
  // system clock.
  Cache(std::string dir, uint64_t max_entry_bytes, Clock now = nullptr)
      : dir_(std::move(dir)), max_entry_bytes_(max_entry_bytes), now_(std::move(now)) {}

  const std::string& Dir() const { return dir_; }
  uint64_t MaxEntryBytes() const { return max_entry_bytes_; }

  // Dir/<sha256 of key, 64 lowercase hex digits>.json
  std::string KeyToPath(std::string_view key) const;

  // Whether Dir may hold entries worth trusting: absent (Set makes it, mode
  // 0700), or a real directory of this user that no one else can write
  // (local/fs.h CheckPrivateDir and its texts). Anyone who can write Dir can
  // plant an entry there, or a link where an entry is written.
  Status CheckDir() const;

  // The stored bytes while at most ttl_seconds, and at most `max_ttl` when
  // given, have passed since stored_at; an entry stored later than now is a
  // miss too, since its age is unknown. Anything but a regular file of at
  // most MaxEntryBytes() is a miss.
  std::optional<std::string> Get(std::string_view key, std::optional<Duration> max_ttl = std::nullopt) const;
  // What Get would serve, read in pieces, for an entry as this cache writes
  // it: its ends (the time stored and the time to live) are read and checked
  // as Get checks them, its value only as the pieces are taken. Nothing for
  // any entry Get would not serve, and for entries in another writer's form,
  // which only Get reads.
  std::optional<StoredValue> GetInPieces(std::string_view key, std::optional<Duration> max_ttl = std::nullopt) const;
  // Stores `bytes` for `ttl` (whole seconds; any fraction is dropped). An
  // entry file that would pass MaxEntryBytes() is refused ("write PATH: N
  // bytes, more than the SIZE a cache entry may take"): Get would never serve it.
  // Temporary files that writes killed midway left in Dir are removed once
  // they are an hour old.
  Status Set(std::string_view key, std::string_view bytes, Duration ttl) const;
  // Removes the entry; a missing entry is not an error.
  Status Invalidate(std::string_view key) const;

 private:
  WallTime Now() const;
  void RemoveStaleTemporaries() const;

  std::string dir_;
  uint64_t max_entry_bytes_;
  Clock now_;
};

}  // namespace ostrel::local
