// What a run derives from a file it reads whole (the prepared index of an API
// description given at run time), kept in a directory so that later runs
// reading the same file take it instead of deriving it again.
//
// An entry is found by the file's path and served only for the very file it
// was derived from: the file's identity (device, inode, size, modification
// and change times) must be the one it had when the entry was made, and the
// content read now must have the digest it had then. A file changed in place
// (even within one tick of the file system's clock, or with its times set
// back), replaced by another, or another's entry put in its place is derived
// afresh, and the entry replaced.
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

namespace ostrel::local {

class DerivedCache {
 public:
  // Entries larger than `max_entry_bytes` are neither read nor written.
  DerivedCache(std::string dir, uint64_t max_entry_bytes) : dir_(std::move(dir)), max_entry_bytes_(max_entry_bytes) {}

  using Derive = std::function<std::optional<std::string>(std::string_view content)>;

  struct Reading {
    std::string content;
    std::optional<std::string> derived;  // what `derive` makes (or made) of it
    bool from_cache = false;
  };

  // The regular file at `path`, read whole within `limit` as
  // ReadRegularFile reads it (its errors are returned as they are), with what
  // `derive` makes of its content: the entry stored for this very file, else
  // derived now and stored. Nothing derived, nothing stored.
  Result<Reading> Read(const std::string& path, uint64_t limit, const Derive& derive) const;

  // Where the entry for `path` lives: Dir/<SHA-256 of the absolute path,
  // 64 lowercase hexadecimal digits>.
  std::string EntryPath(const std::string& path) const;

 private:
  std::string EntryName(const std::string& path) const;

  std::string dir_;
  uint64_t max_entry_bytes_;
};

}  // namespace ostrel::local
