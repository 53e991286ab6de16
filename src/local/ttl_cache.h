// A small file-backed cache: each key in a file of its own under Dir, with the
// time it was stored and a time-to-live, served while fresh. Every problem on
// reading is a miss, never an error.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"
#include "local/rfc3339.h"

namespace ostrel::local {

class Cache {
 public:
  using Clock = std::function<WallTime()>;

  // `now` replaces the wall clock (tests); absent: the system clock.
  explicit Cache(std::string dir, Clock now = nullptr) : dir_(std::move(dir)), now_(std::move(now)) {}

  const std::string& Dir() const { return dir_; }

  // Dir/<sha256 of key, 64 lowercase hex digits>.json
  std::string KeyToPath(std::string_view key) const;

  // The stored bytes while at most ttl_seconds have passed since stored_at.
  std::optional<std::string> Get(std::string_view key) const;
  // Stores `bytes` for `ttl` (whole seconds; any fraction is dropped).
  Status Set(std::string_view key, std::string_view bytes, Duration ttl) const;
  // Removes the entry; a missing entry is not an error.
  Status Invalidate(std::string_view key) const;

 private:
  WallTime Now() const;

  std::string dir_;
  Clock now_;
};

}  // namespace ostrel::local
