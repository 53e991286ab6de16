// The cache of what a run derives from a file: an entry is served only for
// the very file it was derived from, and only from a place no one else can
// write. A changed, replaced or planted file, or a planted entry, is derived
// afresh.
#include "local/derived_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

// Replaces a file's content as a private file of its own.
void Rewrite(const std::string& path, const std::string& content) {
  ASSERT_EQ(std::remove(path.c_str()), 0);
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

// Served or derived, and whether the content was read whole.
struct Outcome {
  bool from_cache = false;
  bool content_read = false;
  std::string derived;
};

class DerivedCacheTest : public ::testing::Test {
 protected:
  // Every file of these tests was last changed long ago, by the clock the
  // cache reads, unless a test moves the clock.
  DerivedCacheTest() : cache_(dir_.Join("cache"), 1 << 20, [this] { return now_; }) {}

  // Reads `name` through the cache, deriving "derived:<content>".
  Outcome Read(const std::string& name) {
    auto read = cache_.Open(dir_.Join(name), 1 << 20, [&](std::string_view content) -> std::optional<std::string> {
      ++derived_;
      return "derived:" + std::string(content);
    });
    EXPECT_TRUE(read) << read.error().Text();
    if (!read) return {};
    if (read->content) EXPECT_EQ(read->content->size(), read->identity.size);
    return {read->from_cache, read->content.has_value(), read->derived.value_or("<none>")};
  }

  // Served from the cache on the file's identity alone.
  void ExpectHit(const std::string& name, const std::string& content) {
    Outcome r = Read(name);
    EXPECT_TRUE(r.from_cache) << name;
    EXPECT_FALSE(r.content_read) << name;
    EXPECT_EQ(r.derived, "derived:" + content);
  }
  void ExpectMiss(const std::string& name, const std::string& content) {
    Outcome r = Read(name);
    EXPECT_FALSE(r.from_cache) << name;
    EXPECT_TRUE(r.content_read) << name;
    EXPECT_EQ(r.derived, "derived:" + content);
  }

  std::string Entry(const std::string& name) const { return cache_.EntryPath(dir_.Join(name)); }

  static int64_t WallNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  test::TempDir dir_;
  int64_t now_ = WallNow() + 3600'000'000'000;
  DerivedCache cache_;
  int derived_ = 0;
};

TEST_F(DerivedCacheTest, DerivesOnceThenServesTheEntry) {
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");
  ExpectHit("a.json", "first");
  ExpectHit("a.json", "first");
  EXPECT_EQ(derived_, 1);
  struct stat st {};
  ASSERT_EQ(::stat(Entry("a.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir_.Join("cache").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Changed in place, to the same length, with its modification time set
// back, within the tick of the file system's clock that its first content
// was written in: its change time may then be the same, but the entry made
// then holds the content's digest.
TEST_F(DerivedCacheTest, AFileChangedInPlaceIsDerivedAfresh) {
  now_ = WallNow();
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");
  struct stat before {};
  ASSERT_EQ(::stat(dir_.Join("a.json").c_str(), &before), 0);
  FILE* f = std::fopen(dir_.Join("a.json").c_str(), "r+");
  ASSERT_NE(f, nullptr);
  std::fputs("FIRST", f);
  std::fclose(f);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.Join("a.json").c_str(), times, 0), 0);
  ExpectMiss("a.json", "FIRST");
  now_ = WallNow() + 3600'000'000'000;
  EXPECT_TRUE(Read("a.json").from_cache);
  ExpectHit("a.json", "FIRST");
}

TEST_F(DerivedCacheTest, AFileReplacedByAnotherIsDerivedAfresh) {
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");
  dir_.WriteFile("b.json", "other");
  ASSERT_EQ(std::rename(dir_.Join("b.json").c_str(), dir_.Join("a.json").c_str()), 0);
  ExpectMiss("a.json", "other");
  ExpectHit("a.json", "other");
}

// Another file's entry put in this one's place, or this file's entry made
// to say it holds other content: neither is this file's.
TEST_F(DerivedCacheTest, AnEntryPlantedForThisFileIsNotServed) {
  dir_.WriteFile("a.json", "first");
  dir_.WriteFile("b.json", "other");
  ExpectMiss("a.json", "first");
  ExpectMiss("b.json", "other");
  std::filesystem::copy_file(Entry("b.json"), Entry("a.json"), std::filesystem::copy_options::overwrite_existing);
  ExpectMiss("a.json", "first");

  ExpectHit("a.json", "first");
}

// A file changed so lately that another change could leave its times as they
// are is served only for the content it had: its entry carries a digest,
// checked by reading the content, until the file is old enough.
TEST_F(DerivedCacheTest, AFileChangedLatelyIsServedOnlyForItsContent) {
  dir_.WriteFile("a.json", "first");
  now_ = WallNow();
  ExpectMiss("a.json", "first");
  Outcome checked = Read("a.json");
  EXPECT_TRUE(checked.from_cache);
  EXPECT_TRUE(checked.content_read);
  EXPECT_EQ(checked.derived, "derived:first");

  // Another content for the same identity: as if the file had changed within
  // one tick of its clock (the header's digest, its eighth field, is changed).
  std::string entry = test::ReadFileOrEmpty(Entry("a.json"));
  ASSERT_GT(entry.size(), 72u);
  entry[56] = static_cast<char>(entry[56] ^ 1);
  Rewrite(Entry("a.json"), entry);
  ExpectMiss("a.json", "first");

  // Once old enough, it is served on its identity again.
  now_ = WallNow() + 3600'000'000'000;
  Outcome late = Read("a.json");
  EXPECT_TRUE(late.from_cache);
  EXPECT_TRUE(late.content_read);
  ExpectHit("a.json", "first");
  EXPECT_EQ(derived_, 2);
}

// A file put at the path in place of the one the entry was made from, which
// may have the same inode number, size and times.
TEST_F(DerivedCacheTest, AFilePlantedAtThePathIsDerivedAfresh) {
  now_ = WallNow();
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");
  ASSERT_EQ(std::remove(dir_.Join("a.json").c_str()), 0);
  dir_.WriteFile("a.json", "fir5t");
  ExpectMiss("a.json", "fir5t");
}

TEST_F(DerivedCacheTest, EntriesOthersCouldWriteAreNeitherReadNorKept) {
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");

  ASSERT_EQ(::chmod(Entry("a.json").c_str(), 0620), 0);  // group-writable
  ExpectMiss("a.json", "first");
  ExpectHit("a.json", "first");  // and replaced by a private one

  const std::string target = Entry("a.json") + ".real";
  ASSERT_EQ(std::rename(Entry("a.json").c_str(), target.c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), Entry("a.json").c_str()), 0);
  ExpectMiss("a.json", "first");
}

TEST_F(DerivedCacheTest, ADirectoryOthersCouldWriteIsNotUsed) {
  dir_.WriteFile("a.json", "first");
  ExpectMiss("a.json", "first");
  ASSERT_EQ(::chmod(dir_.Join("cache").c_str(), 0777), 0);
  ExpectMiss("a.json", "first");
  ExpectMiss("a.json", "first");
  ASSERT_EQ(::chmod(dir_.Join("cache").c_str(), 0700), 0);
  ExpectHit("a.json", "first");

  // Nor one reached through a symbolic link.
  ASSERT_EQ(std::rename(dir_.Join("cache").c_str(), dir_.Join("real").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Join("real").c_str(), dir_.Join("cache").c_str()), 0);
  ExpectMiss("a.json", "first");
}

TEST_F(DerivedCacheTest, NothingDerivedNothingKept) {
  dir_.WriteFile("a.json", "first");
  for (int i = 0; i < 2; ++i) {
    auto read = cache_.Open(dir_.Join("a.json"), 1 << 20, [](std::string_view) { return std::nullopt; });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content, "first");
    EXPECT_FALSE(read->derived);
    EXPECT_FALSE(read->from_cache);
  }
  EXPECT_FALSE(std::filesystem::exists(Entry("a.json")));
}

// The file is opened as every file a user names is, with the same messages,
// whether its entry is there or not.
TEST_F(DerivedCacheTest, OpensTheFileAsAnyInputFileIsOpened) {
  auto nothing = [](std::string_view) { return std::nullopt; };
  auto missing = cache_.Open(dir_.Join("none.json"), 1 << 20, nothing);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + dir_.Join("none.json") + ": No such file or directory");
  ASSERT_EQ(::mkfifo(dir_.Join("fifo").c_str(), 0600), 0);
  auto fifo = cache_.Open(dir_.Join("fifo"), 1 << 20, nothing);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().Text(), "open " + dir_.Join("fifo") + ": a FIFO, not a regular file");
  dir_.WriteFile("big.json", std::string(100, 'x'));
  ExpectMiss("big.json", std::string(100, 'x'));
  auto big = cache_.Open(dir_.Join("big.json"), 10, nothing);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(),
            "read " + dir_.Join("big.json") + ": larger than 10 bytes, the limit on files read into memory");
}

// An entry larger than the bound is not written (and so never read).
TEST_F(DerivedCacheTest, EntriesPastTheBoundAreNotKept) {
  DerivedCache small(dir_.Join("small"), 100, [this] { return now_; });
  dir_.WriteFile("a.json", "first");
  for (int i = 0; i < 2; ++i) {
    auto read = small.Open(dir_.Join("a.json"), 1 << 20,
                           [](std::string_view) -> std::optional<std::string> { return std::string(64, 'd'); });
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->from_cache);
  }
}

}  // namespace
}  // namespace ostrel::local
