#include "base/utf8.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(DecodeRune, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string in;
    char32_t cp;
    size_t len;
  } cases[] = {
      {std::string("\0", 1), 0, 1},
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xA9", 0xE9, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE2\x80\xA8", 0x2028, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC3\xA9xyz", 0xE9, 2},  // only the first sequence is read
      // Invalid: stray continuation, bad lead bytes, overlong forms,
      // surrogates, beyond U+10FFFF, cut-off and interrupted sequences.
      {"\x80", 0, 0},
      {"\xBF", 0, 0},
      {"\xC0\x80", 0, 0},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xC3", 0, 0},
      {"\xE2\x80", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      {"\xC3(", 0, 0},
      {"\xE2\x28\xA1", 0, 0},
      {"\xF0\x9F\x98\x28", 0, 0},
  };
  for (const auto& c : cases) {
    Rune r = DecodeRune(c.in, 0);
    EXPECT_EQ(r.len, c.len) << testing::PrintToString(c.in);
    if (c.len > 0) {
      EXPECT_EQ(r.cp, c.cp) << testing::PrintToString(c.in);
    }
  }
}

TEST(DecodeRune, ReadsAtAnOffsetWithoutPassingTheEnd) {
  std::string_view text("a\xC3\xA9\xE2\x82", 5);
  EXPECT_EQ(DecodeRune(text, 1).cp, 0xE9u);
  EXPECT_EQ(DecodeRune(text, 1).len, 2u);
  EXPECT_EQ(DecodeRune(text, 3).len, 0u);  // the view ends inside the sequence
  EXPECT_EQ(DecodeRune(text.substr(0, 2), 1).len, 0u);
}

TEST(AppendRune, RoundTripsEveryScalarValue) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    std::string s;
    AppendRune(s, cp);
    Rune r = DecodeRune(s, 0);
    ASSERT_EQ(r.len, s.size()) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(r.cp, cp) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(AppendRune, WritesTheShortestForm) {
  struct Case {
    char32_t cp;
    std::string out;
  } cases[] = {
      {'A', "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string s = "x";
    AppendRune(s, c.cp);
    EXPECT_EQ(s, "x" + c.out) << std::hex << static_cast<uint32_t>(c.cp);
  }
}

}  // namespace
}  // namespace ostrel
