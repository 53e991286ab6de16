/*
 * Checks Base64 encoding and strict decoding, whole and in parts, and the textual cleaning of
 * paths.
 */
#include <gtest/gtest.h>

#include "local/base64.h"
#include "local/fs.h"

namespace ostrel::local {
namespace {

// The vector with a zero byte needs an explicit length, or the string would end there. "Zh==" is
// refused for its leftover bits: Z and g are 011001 100000, which is 'f' and four zero bits, while
// h ends in a 1.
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

// Every length and byte value round-trips; a character outside the alphabet
// anywhere, or padding before the last group, is refused.
TEST(Base64, RoundTripsAndRefusesStrayCharactersAnywhere) {
  std::string plain;
  for (int i = 0; i < 300; ++i) {
    const std::string encoded = Base64Encode(plain);
    ASSERT_EQ(Base64Decode(encoded), plain) << i;
    // A step of 5 against groups of 4 visits each place within a group. The characters tried
    // include '\x80', negative where char is signed, and the '-' and '_' of the URL-safe alphabet.
    for (size_t at = 0; at < encoded.size(); at += 5) {
      for (char stray : {'!', '=', '\0', '\x80', '-', '_'}) {
        std::string bad = encoded;
        // Padding may stand in the last group.
        if (stray == '=' && at + 4 >= encoded.size()) continue;
        bad[at] = stray;
        EXPECT_FALSE(Base64Decode(bad)) << i << " at " << at;
      }
    }
    // 7 has no factor in common with 256, so 256 steps in a row produce each byte value once.
    plain.push_back(static_cast<char>(i * 7 + 3));
  }
}

// Decoded in parts cut at any group, a text gives what it gives whole; padding
// is refused in any part but the last, and every part is checked.
TEST(Base64, DecodesInPartsAsWhole) {
  std::string plain;
  for (int i = 0; i < 40; ++i) plain.push_back(static_cast<char>(i * 37 + 11));
  for (size_t length : {0, 1, 2, 3, 30, 40}) {
    const std::string encoded = Base64Encode(plain.substr(0, length));
    for (size_t cut = 0; cut <= encoded.size(); cut += 4) {
      // Three bytes for each group of four is the most a text can decode to; padding makes the
      // real total smaller, hence the resize below.
      std::string out(encoded.size() / 4 * 3, '\0');
      auto first = Base64DecodeInto(std::string_view(encoded).substr(0, cut), out.data(), false);
      // The second part is written right after the bytes of the first. The last parameter says
      // whether a part is the final one, where padding may stand.
      auto second = Base64DecodeInto(std::string_view(encoded).substr(cut), out.data() + (first ? *first : 0), true);
      // True only when the cut is at the very end of a padded text, since padding sits in the last
      // group.
      const bool padded = encoded.substr(0, cut).find('=') != std::string::npos;
      if (padded) {
        EXPECT_FALSE(first) << length << " cut at " << cut;
        continue;
      }
      ASSERT_TRUE(first && second) << length << " cut at " << cut;
      out.resize(*first + *second);
      EXPECT_EQ(out, plain.substr(0, length)) << length << " cut at " << cut;
      if (cut > 0) {
        std::string bad = encoded;
        bad[cut - 1] = '!';
        EXPECT_FALSE(Base64DecodeInto(std::string_view(bad).substr(0, cut), out.data(), false)) << cut;
      }
    }
  }
  std::string room(3, '\0');
  // Two characters are not a full group, which is refused even in the final part.
  EXPECT_FALSE(Base64DecodeInto("Zg", room.data(), true));
}

// Works on the text alone: "/a//b/./c/.." loses the double slash and the dot, then ".." removes c.
// At the root ".." has no effect, but a relative path keeps one it cannot resolve.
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
