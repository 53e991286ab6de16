// The cache of what a run derives from a file: an entry is served only for
// the very file it was derived from, and only from a place no one else can
// write. A changed, replaced or planted file, or a planted entry, is derived
// afresh.
#include "local/derived_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

class DerivedCacheTest : public ::testing::Test {
 protected:
  DerivedCacheTest() : cache_(dir_.Join("cache"), 1 << 20) {}

  // Reads `name` through the cache, deriving "derived:<content>".
  DerivedCache::Reading Read(const std::string& name) {
    ++calls_;
    auto read = cache_.Read(dir_.Join(name), 1 << 20, [&](std::string_view content) -> std::optional<std::string> {
      ++derived_;
      return "derived:" + std::string(content);
    });
    EXPECT_TRUE(read) << read.error().Text();
    return read.value_or(DerivedCache::Reading{});
  }

  // Served from the cache, and what it serves is what deriving gives.
  void ExpectHit(const std::string& name, const std::string& content) {
    DerivedCache::Reading r = Read(name);
    EXPECT_TRUE(r.from_cache) << name;
    EXPECT_EQ(r.content, content);
    EXPECT_EQ(r.derived, "derived:" + content);
  }
  void ExpectMiss(const std::string& name, const std::string& content) {
    DerivedCache::Reading r = Read(name);
    EXPECT_FALSE(r.from_cache) << name;
    EXPECT_EQ(r.content, content);
    EXPECT_EQ(r.derived, "derived:" + content);
  }

  std::string Entry(const std::string& name) const { return cache_.EntryPath(dir_.Join(name)); }

  test::TempDir dir_;
  DerivedCache cache_;
  int calls_ = 0;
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

// Changed in place, to the same length, with its modification time set back:
// the change time and the content still tell.
TEST_F(DerivedCacheTest, AFileChangedInPlaceIsDerivedAfresh) {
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

  // The same identity, another content's digest (the header's seventh field).
  std::string entry = test::ReadFileOrEmpty(Entry("a.json"));
  ASSERT_GT(entry.size(), 64u);
  entry[48] = static_cast<char>(entry[48] ^ 1);
  ASSERT_EQ(std::remove(Entry("a.json").c_str()), 0);
  {
    FILE* f = std::fopen(Entry("a.json").c_str(), "w");
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fclose(f);
  }
  ::chmod(Entry("a.json").c_str(), 0600);
  ExpectMiss("a.json", "first");
  ExpectHit("a.json", "first");
}

// A file put at the path in place of the one the entry was made from.
TEST_F(DerivedCacheTest, AFilePlantedAtThePathIsDerivedAfresh) {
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
    auto read = cache_.Read(dir_.Join("a.json"), 1 << 20, [](std::string_view) { return std::nullopt; });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content, "first");
    EXPECT_FALSE(read->derived);
    EXPECT_FALSE(read->from_cache);
  }
  EXPECT_FALSE(std::filesystem::exists(Entry("a.json")));
}

// The file is read as every file a user names is, with the same messages.
TEST_F(DerivedCacheTest, ReadsTheFileAsAnyInputFileIsRead) {
  auto missing = cache_.Read(dir_.Join("none.json"), 1 << 20, [](std::string_view) { return std::nullopt; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + dir_.Join("none.json") + ": No such file or directory");
  ASSERT_EQ(::mkfifo(dir_.Join("fifo").c_str(), 0600), 0);
  auto fifo = cache_.Read(dir_.Join("fifo"), 1 << 20, [](std::string_view) { return std::nullopt; });
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().Text(), "open " + dir_.Join("fifo") + ": a FIFO, not a regular file");
  dir_.WriteFile("big.json", std::string(100, 'x'));
  auto big = cache_.Read(dir_.Join("big.json"), 10, [](std::string_view) { return std::nullopt; });
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), "read " + dir_.Join("big.json") + ": larger than 10 bytes, the limit on files read into memory");
}

// An entry larger than the bound is not written (and so never read).
TEST_F(DerivedCacheTest, EntriesPastTheBoundAreNotKept) {
  DerivedCache small(dir_.Join("small"), 100);
  dir_.WriteFile("a.json", "first");
  for (int i = 0; i < 2; ++i) {
    auto read = small.Read(dir_.Join("a.json"), 1 << 20,
                           [](std::string_view) -> std::optional<std::string> { return std::string(64, 'd'); });
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->from_cache);
  }
}

}  // namespace
}  // namespace ostrel::local
