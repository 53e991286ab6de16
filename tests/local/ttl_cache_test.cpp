#include "local/ttl_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/rfc3339.h"
#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

using namespace std::chrono;

// Room for the largest entry these tests write.
constexpr uint64_t kBound = 1 << 20;

class TtlCacheTest : public ::testing::Test {
 protected:
  WallTime now_ = sys_days(2026y / 12 / 14) + 10h + 20min + 31s + 123456789ns;
  test::TempDir dir_;
  Cache cache_{dir_.Join("cache/sub"), kBound, [this] { return now_; }};
};

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The value GetInPieces gives, its pieces joined; nothing when it gives none
// or a piece cannot be had.
std::optional<std::string> InPieces(const Cache& cache, std::string_view key,
                                    std::optional<Duration> max_ttl = std::nullopt) {
  auto value = cache.GetInPieces(key, max_ttl);
  if (!value) return std::nullopt;
  std::string joined;
  for (;;) {
    auto piece = value->Next();
    if (!piece) return std::nullopt;
    if (piece->empty()) return joined;
    joined += *piece;
  }
}

TEST_F(TtlCacheTest, KeyFileName) {
  EXPECT_EQ(cache_.KeyToPath("abc"),
            dir_.Join("cache/sub/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json"));
}

TEST_F(TtlCacheTest, EntryFormatAndModes) {
  ASSERT_TRUE(cache_.Set("abc", "hello", 90s + 900ms));
  std::string path = cache_.KeyToPath("abc");
  std::string want = "{\"value\":\"aGVsbG8=\",\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":90}";
  EXPECT_EQ(test::ReadFileOrEmpty(path), want);
  EXPECT_NE(want.find(":31.123456789"), std::string::npos);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir_.Join("cache/sub")), 0700u);
  EXPECT_EQ(ModeOf(dir_.Join("cache")), 0700u);
  // Nothing but the entry is left behind in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache_.Dir()), {}), 1);
}

TEST_F(TtlCacheTest, ServedUntilTheTtlAndMissedAfter) {
  ASSERT_TRUE(cache_.Set("k", std::string("bin\0ary", 7), 300s));
  now_ += 300s;
  EXPECT_EQ(cache_.Get("k"), std::string("bin\0ary", 7));
  EXPECT_EQ(InPieces(cache_, "k"), std::string("bin\0ary", 7));
  now_ += 1s;
  EXPECT_FALSE(cache_.Get("k"));
  EXPECT_FALSE(cache_.GetInPieces("k"));
  // A stale entry stays on disk.
  EXPECT_TRUE(std::filesystem::exists(cache_.KeyToPath("k")));
}

TEST_F(TtlCacheTest, EntryFromAnotherProcessAndZone) {
  // Written elsewhere with a different offset: the instant counts, not the text.
  std::filesystem::create_directories(cache_.Dir());
  std::string entry = "{\"value\":\"eA==\",\"stored_at\":\"" + FormatRFC3339Nano(now_ - 10s, -7h) +
                      "\",\"ttl_seconds\":10}";
  std::ofstream(cache_.KeyToPath("k")) << entry;
  EXPECT_EQ(cache_.Get("k"), "x");
  EXPECT_EQ(InPieces(cache_, "k"), "x");
  now_ += 1ns;
  EXPECT_FALSE(cache_.Get("k"));
  EXPECT_FALSE(cache_.GetInPieces("k"));
}

TEST_F(TtlCacheTest, ExtremeStoredTimesAndTtls) {
  std::filesystem::create_directories(cache_.Dir());
  auto write = [&](const std::string& stored_at, const std::string& ttl) {
    std::ofstream(cache_.KeyToPath("k"), std::ios::trunc)
        << "{\"value\":\"eA==\",\"stored_at\":\"" << stored_at << "\",\"ttl_seconds\":" << ttl << "}";
  };
  auto expect = [&](std::optional<std::string> want) {
    EXPECT_EQ(cache_.Get("k"), want);
    EXPECT_EQ(InPieces(cache_, "k"), want);
  };
  write("1700-01-01T00:00:00Z", "10");
  expect(std::nullopt);
  write("1700-01-01T00:00:00Z", "9000000000000000000");
  expect("x");
  write("2200-01-01T00:00:00Z", "-9000000000000000000");
  expect(std::nullopt);
  write("0001-01-01T00:00:00Z", "9000000000000000000");  // beyond the representable range: a miss
  expect(std::nullopt);
}

TEST_F(TtlCacheTest, OverwriteReplacesValue) {
  ASSERT_TRUE(cache_.Set("k", "one", 60s));
  ASSERT_TRUE(cache_.Set("k", "two", 60s));
  EXPECT_EQ(cache_.Get("k"), "two");
}

TEST_F(TtlCacheTest, UndecodableFilesAreMisses) {
  std::filesystem::create_directories(cache_.Dir());
  const std::string good = "{\"value\":\"eA==\",\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":10}";
  const std::string bad[] = {
      "",
      "not json",
      good.substr(0, good.size() / 2),
      "[1,2]",
      "{\"value\":\"eA=\",\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":10}",
      "{\"value\":\"eA==\",\"stored_at\":\"yesterday\",\"ttl_seconds\":10}",
      "{\"value\":\"eA==\",\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":\"10\"}",
      "{\"value\":\"eA==\",\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":1.5}",
      "{\"value\":1,\"stored_at\":\"" + FormatRFC3339Nano(now_) + "\",\"ttl_seconds\":10}",
  };
  for (const auto& content : bad) {
    std::ofstream(cache_.KeyToPath("k"), std::ios::trunc) << content;
    EXPECT_FALSE(cache_.Get("k")) << content;
    EXPECT_FALSE(InPieces(cache_, "k")) << content;
  }
  std::ofstream(cache_.KeyToPath("k"), std::ios::trunc) << good;
  EXPECT_EQ(cache_.Get("k"), "x");
}

TEST_F(TtlCacheTest, MissingEntryAndInvalidate) {
  EXPECT_FALSE(cache_.Get("never"));
  EXPECT_TRUE(cache_.Invalidate("never"));
  ASSERT_TRUE(cache_.Set("k", "v", 60s));
  EXPECT_TRUE(cache_.Invalidate("k"));
  EXPECT_FALSE(cache_.Get("k"));
}

TEST_F(TtlCacheTest, SetFailsWhenTheDirectoryCannotBeMade) {
  dir_.WriteFile("file", "x");
  Cache blocked(dir_.Join("file/sub"), kBound);
  auto set = blocked.Set("k", "v", 1s);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().Text(), "mkdir " + dir_.Join("file") + ": Not a directory");
}

TEST_F(TtlCacheTest, ReadersNeverSeeATornEntry) {
  // Entries are renamed into place: a concurrent reader gets one whole value
  // or the other, never a miss once the key exists.
  const std::string a(200000, 'a'), b(200000, 'b');
  ASSERT_TRUE(cache_.Set("k", a, 60s));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(cache_.Set("k", i % 2 ? a : b, 60s));
    done = true;
  });
  int reads = 0, bad = 0;
  while (!done) {
    // Read whole or in pieces, alike.
    auto got = reads % 2 ? cache_.Get("k") : InPieces(cache_, "k");
    ++reads;
    if (!got || (*got != a && *got != b)) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache_.Dir()), {}), 1);
}

// An entry is read only when it is a regular file within the bound: a FIFO
// would block the reader, a huge file would fill its memory.
TEST_F(TtlCacheTest, EntriesThatAreNotSmallRegularFilesAreMisses) {
  Cache small(dir_.Join("small"), 200, [this] { return now_; });
  ASSERT_TRUE(small.Set("fits", std::string(60, 'x'), 60s));
  ASSERT_EQ(small.Get("fits"), std::string(60, 'x'));

  const std::string path = small.KeyToPath("k");
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"larger than the bound", [&] { std::ofstream(path) << "{\"value\":\"" << std::string(400, 'A') << "\"}"; }},
      {"a huge sparse file",
       [&] {
         std::ofstream(path).close();
         std::filesystem::resize_file(path, uint64_t{420} << 20);
       }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a directory", [&] { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(path);
    c.plant();
    EXPECT_FALSE(small.Get("k")) << c.what;
    EXPECT_FALSE(small.GetInPieces("k")) << c.what;
  }
}

// A value read in pieces is the value stored, whatever its length against the
// size of a piece, and reads again the same from its start.
TEST_F(TtlCacheTest, ValuesReadInPiecesAreTheValuesStored) {
  constexpr size_t kPiece = 48 * 1024;
  std::string bytes;
  for (size_t i = 0; i < 3 * kPiece + 5; ++i) bytes.push_back(static_cast<char>(i * 131 + i / 7));
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 5}) {
    const std::string value = bytes.substr(0, length);
    ASSERT_TRUE(cache_.Set("k", value, 60s));
    auto stored = cache_.GetInPieces("k");
    ASSERT_TRUE(stored) << length;
    for (int round = 0; round < 2; ++round) {
      std::string joined;
      for (auto piece = stored->Next(); piece && !piece->empty(); piece = stored->Next()) {
        EXPECT_LE(piece->size(), kPiece);
        joined += *piece;
      }
      EXPECT_EQ(joined, value) << length << ", round " << round;
      stored->Rewind();
    }
  }
}

// Entries Get reads but not in the form this cache writes are left to it: the
// pieces are read only from the one form, and never differ from Get.
TEST_F(TtlCacheTest, OtherSpellingsAreLeftToGet) {
  std::filesystem::create_directories(cache_.Dir());
  const std::string at = FormatRFC3339Nano(now_);
  const std::string others[] = {
      "{\"stored_at\":\"" + at + "\",\"ttl_seconds\":10,\"value\":\"eA==\"}",
      "{\"value\": \"eA==\", \"stored_at\": \"" + at + "\", \"ttl_seconds\": 10}",
      // Escapes in the value or the time, which only a JSON reader decodes.
      "{\"value\":\"eA\\u003d\\u003d\",\"stored_at\":\"" + at + "\",\"ttl_seconds\":10}",
      "{\"value\":\"eA==\",\"stored_at\":\"\\u0032" + at.substr(1) + "\",\"ttl_seconds\":10}",
      // A time to live spelled longer than any this cache writes.
      "{\"value\":\"eA==\",\"stored_at\":\"" + at + "\",\"ttl_seconds\":" + std::string(200, '0') + "10}",
  };
  for (const auto& entry : others) {
    std::ofstream(cache_.KeyToPath("k"), std::ios::trunc) << entry;
    EXPECT_EQ(cache_.Get("k"), "x") << entry;
    EXPECT_FALSE(InPieces(cache_, "k")) << entry;
  }
}

// The value's text is checked piece by piece as it is read: a damaged piece,
// or a file cut short after it was opened, ends the reading with nothing.
TEST_F(TtlCacheTest, ADamagedOrShortenedValueFailsItsPiece) {
  const std::string value(200000, 'v');
  ASSERT_TRUE(cache_.Set("k", value, 60s));
  const std::string path = cache_.KeyToPath("k");
  std::string text = test::ReadFileOrEmpty(path);
  text[150000] = '!';
  std::ofstream(path, std::ios::trunc) << text;
  EXPECT_FALSE(cache_.Get("k"));
  auto stored = cache_.GetInPieces("k");
  ASSERT_TRUE(stored);
  auto first = stored->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, value.substr(0, first->size()));
  EXPECT_FALSE(InPieces(cache_, "k"));

  ASSERT_TRUE(cache_.Set("k", value, 60s));
  stored = cache_.GetInPieces("k");
  ASSERT_TRUE(stored);
  std::filesystem::resize_file(path, 1000);
  EXPECT_FALSE(stored->Next());
}

TEST_F(TtlCacheTest, SetRefusesAnEntryItCouldNotReadBack) {
  Cache small(dir_.Join("small"), 200, [this] { return now_; });
  auto set = small.Set("k", std::string(200, 'x'), 60s);
  ASSERT_FALSE(set);
  const std::string text = set.error().Text();
  EXPECT_TRUE(text.starts_with("write " + small.KeyToPath("k") + ": ")) << text;
  EXPECT_TRUE(text.ends_with(" bytes, more than the 200 bytes a cache entry may take")) << text;
  EXPECT_FALSE(std::filesystem::exists(small.KeyToPath("k")));
}

TEST_F(TtlCacheTest, SystemClockByDefault) {
  Cache real(dir_.Join("real"), kBound);
  ASSERT_TRUE(real.Set("k", "v", 60s));
  EXPECT_EQ(real.Get("k"), "v");
  ASSERT_TRUE(real.Set("k", "v", -1s));
  EXPECT_FALSE(real.Get("k"));
}

}  // namespace
}  // namespace ostrel::local

namespace ostrel::local {
namespace {

using namespace std::chrono;

TEST_F(TtlCacheTest, CallerCapsTheTimeToLive) {
  ASSERT_TRUE(cache_.Set("k", "v", 1000s));
  now_ += 300s;
  EXPECT_EQ(cache_.Get("k", 300s), "v");
  EXPECT_EQ(InPieces(cache_, "k", 300s), "v");
  now_ += 1s;
  EXPECT_FALSE(cache_.Get("k", 300s));
  EXPECT_FALSE(cache_.GetInPieces("k", 300s));
  EXPECT_EQ(cache_.Get("k"), "v");
  EXPECT_EQ(InPieces(cache_, "k"), "v");
}

// Its age unknown, an entry stored later than now is never fresh.
TEST_F(TtlCacheTest, EntryStoredAheadOfTheClockIsAMiss) {
  ASSERT_TRUE(cache_.Set("k", "v", 60s));
  now_ -= 1ms;
  EXPECT_FALSE(cache_.Get("k"));
  EXPECT_FALSE(cache_.GetInPieces("k"));
  now_ += 1ms;
  EXPECT_EQ(cache_.Get("k"), "v");
  EXPECT_EQ(InPieces(cache_, "k"), "v");
}

TEST_F(TtlCacheTest, DirectoryRules) {
  EXPECT_TRUE(cache_.CheckDir()) << "a missing directory is made private by Set";
  ASSERT_TRUE(cache_.Set("k", "v", 60s));
  EXPECT_TRUE(cache_.CheckDir());
  const std::string dir = cache_.Dir();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { chmod(dir.c_str(), 0777); }, dir + " can be written by others (mode 0777)"},
      {[&] { chmod(dir.c_str(), 0720); }, dir + " can be written by others (mode 0720)"},
      {[&] { chmod(dir.c_str(), 01703); }, dir + " can be written by others (mode 1703)"},
      {[&] {
         std::filesystem::remove_all(dir);
         std::filesystem::create_directory(dir_.Join("real"));
         std::filesystem::create_directory_symlink(dir_.Join("real"), dir);
       },
       dir + " is a symbolic link"},
      {[&] {
         std::filesystem::remove_all(dir);
         dir_.WriteFile("cache/sub", "x");
       },
       dir + " is not a directory"},
  };
  for (const auto& [plant, want] : cases) {
    plant();
    auto ok = cache_.CheckDir();
    ASSERT_FALSE(ok) << want;
    EXPECT_EQ(ok.error().Text(), want);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    chmod(dir.c_str(), 0700);
  }
  EXPECT_TRUE(cache_.CheckDir());
}

// A write killed midway leaves its temporary file behind; the next store
// removes those an hour old, and nothing else.
TEST_F(TtlCacheTest, StoreRemovesStaleTemporaries) {
  ASSERT_TRUE(cache_.Set("a", "v", 60s));
  const std::string entry = cache_.KeyToPath("k");
  const std::string stale = entry + ".tmp-Ab12Cd", recent = entry + ".tmp-Ef34Gh",
                    foreign = cache_.Dir() + "/notes.json.tmp-Ab12Cd";
  for (const auto& path : {stale, recent, foreign}) std::ofstream(path) << "partial";
  const auto old = std::filesystem::file_time_type::clock::now() - 61min;
  std::filesystem::last_write_time(stale, old);
  std::filesystem::last_write_time(foreign, old);
  std::filesystem::last_write_time(recent, std::filesystem::file_time_type::clock::now() - 59min);
  ASSERT_TRUE(cache_.Set("b", "v", 60s));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(recent));
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_EQ(cache_.Get("a"), "v");
  EXPECT_EQ(cache_.Get("b"), "v");
}

}  // namespace
}  // namespace ostrel::local
