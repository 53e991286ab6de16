// The small text helpers that several modules share.
#include <gtest/gtest.h>

#include "base/hex.h"
#include "base/strings.h"

namespace ostrel {
namespace {

TEST(Hex, DigitsBytesAndLenientEscapes) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
  EXPECT_EQ(HexLower(std::string_view("\x00\x7f\xff", 3)), "007fff");
  const std::pair<const char*, const char*> cases[] = {
      {"a%2Fb", "a/b"}, {"%41%42", "AB"}, {"%4", "%4"},   {"%", "%"},
      {"%zz1", "%zz1"}, {"100%", "100%"}, {"%%41", "%A"}, {"plain", "plain"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(PercentDecodeLenient(in), want) << in;
}

TEST(Strings, TrimSpaceAndAsciiLower) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\n"), "a b");
  EXPECT_EQ(TrimSpace(" \n "), "");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_EQ(AsciiLower("GeT-Ä"), "get-Ä") << "bytes past ASCII are kept";
}

}  // namespace
}  // namespace ostrel
