#include "local/ttl_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr std::string_view kValue = "{\"value\":\"", kStored = "\",\"stored_at\":\"",
                           kTTL = "\",\"ttl_seconds\":";

// What follows the value in EncodeEntry's form: where the value ends (an
// offset into the text given), when it was stored and for how long.
struct Trailer {
  size_t value_end = 0;
  WallTime stored_at;
  long long ttl_seconds = 0;
};

// The trailer at the end of `text`, found from the end: Base64 holds no
// quote, so the value ends where the last `","stored_at":"` begins, and the
// megabytes before it need not be searched.
std::optional<Trailer> ParseTrailer(std::string_view text) {
  if (!text.ends_with('}')) return std::nullopt;
  const size_t valueEnd = text.rfind(kStored);
  if (valueEnd == std::string_view::npos) return std::nullopt;
  const size_t storedStart = valueEnd + kStored.size();
  const size_t storedEnd = text.find('"', storedStart);
  if (storedEnd == std::string_view::npos || text.substr(storedEnd, kTTL.size()) != kTTL) return std::nullopt;
  std::string_view ttl = text.substr(storedEnd + kTTL.size(), text.size() - 1 - storedEnd - kTTL.size());
  long long seconds = 0;
  auto [end, ec] = std::from_chars(ttl.data(), ttl.data() + ttl.size(), seconds);
  if (ec != std::errc() || end != ttl.data() + ttl.size()) return std::nullopt;
  auto at = ParseRFC3339(text.substr(storedStart, storedEnd - storedStart));
  if (!at) return std::nullopt;
  return Trailer{valueEnd, *at, seconds};
}

// The exact form EncodeEntry writes, read without a JSON parser: an entry
// holds megabytes of base64 that a general parser would copy byte by byte.
// Anything else (another writer's spacing or member order) is left to the
// parser.
std::optional<Entry> DecodeOwnEntry(std::string_view text) {
  if (!text.starts_with(kValue)) return std::nullopt;
  auto trailer = ParseTrailer(text);
  if (!trailer || trailer->value_end < kValue.size()) return std::nullopt;
  auto bytes = Base64Decode(text.substr(kValue.size(), trailer->value_end - kValue.size()));
  if (!bytes) return std::nullopt;
  return Entry{std::move(*bytes), trailer->stored_at, trailer->ttl_seconds};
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

// The most of an entry's end read to find its trailer: the time stored
// (RFC 3339 with nanoseconds) and a time to live of up to 19 digits take
// about half of it. An entry with a longer trailer is left to Get.
constexpr size_t kTrailerBytes = 128;

// The Base64 of a value is read this much at a time (a multiple of four).
constexpr size_t kPieceText = 64 * 1024;

// `n` bytes at `offset`, all of them.
bool ReadExactly(const RegularFile& file, char* buffer, size_t n, uint64_t offset) {
  while (n > 0) {
    auto got = file.ReadAt(buffer, n, offset);
    if (!got || *got == 0) return false;
    buffer += *got;
    n -= *got;
    offset += *got;
  }
  return true;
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

std::optional<StoredValue> Cache::GetInPieces(std::string_view key, std::optional<Duration> max_ttl) const {
  auto file = RegularFile::Open(KeyToPath(key));
  if (!file || !file->WithinLimit(max_entry_bytes_)) return std::nullopt;
  const uint64_t size = file->Size();
  std::string head(kValue.size(), '\0');
  std::string tail(static_cast<size_t>(std::min<uint64_t>(size, kTrailerBytes)), '\0');
  if (size < head.size() || !ReadExactly(*file, head.data(), head.size(), 0) || head != kValue) return std::nullopt;
  if (!ReadExactly(*file, tail.data(), tail.size(), size - tail.size())) return std::nullopt;
  auto trailer = ParseTrailer(tail);
  if (!trailer) return std::nullopt;
  const uint64_t valueEnd = size - tail.size() + trailer->value_end;
  if (valueEnd < kValue.size() || (valueEnd - kValue.size()) % 4 != 0) return std::nullopt;
  if (!Fresh(trailer->stored_at, trailer->ttl_seconds, max_ttl, Now())) return std::nullopt;
  return StoredValue(std::move(*file), kValue.size(), valueEnd);
}

StoredValue::StoredValue(RegularFile file, uint64_t begin, uint64_t end)
    : file_(std::move(file)), begin_(begin), end_(end), at_(begin), text_(kPieceText, '\0'),
      piece_(kPieceText / 4 * 3, '\0') {}

std::optional<std::string_view> StoredValue::Next() {
  if (at_ == end_) return std::string_view();
  const auto n = static_cast<size_t>(std::min<uint64_t>(kPieceText, end_ - at_));
  if (!ReadExactly(file_, text_.data(), n, at_)) return std::nullopt;
  auto written = Base64DecodeInto(std::string_view(text_.data(), n), piece_.data(), at_ + n == end_);
  if (!written) return std::nullopt;
  at_ += n;
  return std::string_view(piece_.data(), *written);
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
