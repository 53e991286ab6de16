#include <gtest/gtest.h>

#include <chrono>

#include "local/base64.h"
#include "local/fs.h"
#include "local/rfc3339.h"
#include "local/sha256.h"

namespace ostrel::local {
namespace {

using namespace std::chrono;

TEST(Base64, Vectors) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
  }
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v!A==", "=Zg=", "Zg==Zg=="}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Rfc3339, FormatDropsTrailingZerosAndShowsOffset) {
  WallTime t = sys_days(2026y / 12 / 14) + 10h + 20min + 31s + 123400000ns;
  EXPECT_EQ(FormatRFC3339Nano(t, 0s), "2026-12-14T10:20:31.1234Z");
  EXPECT_EQ(FormatRFC3339Nano(t, 3600s), "2026-12-14T11:20:31.1234+01:00");
  EXPECT_EQ(FormatRFC3339Nano(t, -(5h + 30min)), "2026-12-14T04:50:31.1234-05:30");
  EXPECT_EQ(FormatRFC3339Nano(t + 876600ns, 0s), "2026-12-14T10:20:31.1242766Z");
  EXPECT_EQ(FormatRFC3339Nano(sys_days(2026y / 1 / 1), 0s), "2026-01-01T00:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(sys_days(2026y / 1 / 1) + 1ns, 0s), "2026-01-01T00:00:00.000000001Z");
}

TEST(Rfc3339, ParseRoundTripsAndRejectsJunk) {
  WallTime t = sys_days(2026y / 12 / 14) + 10h + 20min + 31s + 5ns;
  for (seconds offset : {0s, 3600s, -19800s}) EXPECT_EQ(ParseRFC3339(FormatRFC3339Nano(t, offset)), t);
  EXPECT_EQ(ParseRFC3339(FormatRFC3339Nano(t)), t);
  for (const char* bad : {"", "2026-12-14", "2026-12-14T10:20:31", "2026-13-01T00:00:00Z", "2026-12-14T10:20:31.Z",
                          "2026-12-14T10:20:31Zx", "2026-12-14T25:00:00Z", "2026-12-14T10:20:31+0100",
                          "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
  }
}

TEST(CleanPath, Lexical) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"/a/b/", "/a/b"}, {"/a//b/./c/..", "/a/b"}, {"/../a", "/a"}, {"a/../..", ".."},
               {"", "."},         {"/", "/"},               {"./", "."},      {"/repo/x/../y//", "/repo/y"}};
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
  EXPECT_EQ(DirName("/a/b/c.jsonl"), "/a/b");
  EXPECT_EQ(DirName("c.jsonl"), ".");
}

}  // namespace
}  // namespace ostrel::local
