#include "local/ttl_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>

#include "base/byte_size.h"
#include "base/file.h"
#include "base/regular_file.h"
#include "base/sha256.h"
#include "json/parse.h"
#include "local/base64.h"
#include "local/fs.h"

namespace ostrel::local {
namespace {

struct Entry {
  std::string value;
  WallTime stored_at;
  long long ttl_seconds = 0;
};

// Members in the order value, stored_at, ttl_seconds. Base64 and RFC 3339
// text never need escaping.
std::string EncodeEntry(const Entry& e) {
  return "{\"value\":\"" + Base64Encode(e.value) + "\",\"stored_at\":\"" + FormatRFC3339Nano(e.stored_at) +
         "\",\"ttl_seconds\":" + std::to_string(e.ttl_seconds) + "}";
}

// The exact form EncodeEntry writes, read without a JSON parser: an entry
// holds megabytes of base64 that a general parser would copy byte by byte.
// Anything else (another writer's spacing or member order) is left to the
// parser.
std::optional<Entry> DecodeOwnEntry(std::string_view text) {
  constexpr std::string_view kValue = "{\"value\":\"", kStored = "\",\"stored_at\":\"", kTTL = "\",\"ttl_seconds\":";
  if (!text.starts_with(kValue) || !text.ends_with('}')) return std::nullopt;
  size_t valueEnd = text.find('"', kValue.size());
  if (valueEnd == std::string_view::npos || text.substr(valueEnd, kStored.size()) != kStored) return std::nullopt;
  size_t storedStart = valueEnd + kStored.size();
  size_t storedEnd = text.find('"', storedStart);
  if (storedEnd == std::string_view::npos || text.substr(storedEnd, kTTL.size()) != kTTL) return std::nullopt;
  std::string_view ttl = text.substr(storedEnd + kTTL.size(), text.size() - 1 - storedEnd - kTTL.size());
  long long seconds = 0;
  auto [end, ec] = std::from_chars(ttl.data(), ttl.data() + ttl.size(), seconds);
  if (ec != std::errc() || end != ttl.data() + ttl.size()) return std::nullopt;
  auto bytes = Base64Decode(text.substr(kValue.size(), valueEnd - kValue.size()));
  auto at = ParseRFC3339(text.substr(storedStart, storedEnd - storedStart));
  if (!bytes || !at) return std::nullopt;
  return Entry{std::move(*bytes), *at, seconds};
}

std::optional<Entry> DecodeEntry(std::string_view text) {
  if (auto own = DecodeOwnEntry(text)) return own;
  auto parsed = json::Parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value* value = parsed->Find("value");
  const json::Value* stored = parsed->Find("stored_at");
  const json::Value* ttl = parsed->Find("ttl_seconds");
  if (!value || !value->is_string() || !stored || !stored->is_string() || !ttl || !ttl->is_number()) {
    return std::nullopt;
  }
  double seconds = ttl->as_number();
  if (seconds != std::trunc(seconds) || std::fabs(seconds) > 9.2e18) return std::nullopt;
  auto bytes = Base64Decode(value->as_string());
  auto at = ParseRFC3339(stored->as_string());
  if (!bytes || !at) return std::nullopt;
  return Entry{std::move(*bytes), *at, static_cast<long long>(seconds)};
}

// Fresh while at most ttl_seconds (and at most the cap) have passed since
// stored_at, which must not lie ahead. Wide arithmetic, because neither the
// elapsed time nor the TTL in nanoseconds is bounded by what a file may hold.
bool Fresh(WallTime stored_at, long long ttl_seconds, std::optional<Duration> cap, WallTime now) {
  __int128 elapsed = static_cast<__int128>(now.time_since_epoch().count()) - stored_at.time_since_epoch().count();
  if (elapsed < 0) return false;
  if (cap && elapsed > static_cast<__int128>(cap->count())) return false;
  return elapsed <= static_cast<__int128>(ttl_seconds) * 1'000'000'000;
}

// The temporary file of an entry being written (local/fs.h WriteFileAtomic):
// the entry's name, ".tmp-" and six characters.
bool IsEntryTemporary(std::string_view name) {
  constexpr std::string_view kMiddle = ".json.tmp-";
  constexpr size_t kDigest = 64, kSuffix = 6;
  if (name.size() != kDigest + kMiddle.size() + kSuffix || name.substr(kDigest, kMiddle.size()) != kMiddle) {
    return false;
  }
  return name.substr(0, kDigest).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A write takes seconds at most: a temporary file this old was left by a
// process that died while writing it.
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);

}  // namespace

WallTime Cache::Now() const {
  return now_ ? now_() : std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::string Cache::KeyToPath(std::string_view key) const { return dir_ + "/" + Sha256Hex(key) + ".json"; }

Status Cache::CheckDir() const {
  struct stat st;
  if (lstat(dir_.c_str(), &st) != 0 && errno == ENOENT) return {};
  return CheckPrivateDir(dir_);
}

void Cache::RemoveStaleTemporaries() const {
  DIR* dir = opendir(dir_.c_str());
  if (!dir) return;
  const auto oldest = std::chrono::system_clock::now() - kStaleTemporaryAge;
  while (const dirent* e = readdir(dir)) {
    if (!IsEntryTemporary(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    // Removal is best effort: a file another run removed first is gone anyway.
    if (modified < oldest) (void)unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

std::optional<std::string> Cache::Get(std::string_view key, std::optional<Duration> max_ttl) const {
  // Whatever keeps the entry from being read makes it a miss: a file that is
  // not regular or larger than the bound is refused before it is read.
  auto content = ReadRegularFile(KeyToPath(key), max_entry_bytes_);
  if (!content) return std::nullopt;
  auto entry = DecodeEntry(*content);
  if (!entry) return std::nullopt;
  if (!Fresh(entry->stored_at, entry->ttl_seconds, max_ttl, Now())) return std::nullopt;
  return std::move(entry->value);
}

Status Cache::Set(std::string_view key, std::string_view bytes, Duration ttl) const {
  if (auto made = MakeDirs(dir_, 0700); !made) return made;
  Entry entry{std::string(bytes), Now(), std::chrono::duration_cast<std::chrono::seconds>(ttl).count()};
  std::string encoded = EncodeEntry(entry);
  std::string path = KeyToPath(key);
  if (encoded.size() > max_entry_bytes_) {
    return Fail("write " + path + ": " + std::to_string(encoded.size()) + " bytes, more than the " +
                ByteSizeText(max_entry_bytes_) + " a cache entry may take");
  }
  RemoveStaleTemporaries();
  return WriteFileAtomic(path, encoded);
}

Status Cache::Invalidate(std::string_view key) const {
  std::string path = KeyToPath(key);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return OsError("remove", path, errno);
  return {};
}

}  // namespace ostrel::local
