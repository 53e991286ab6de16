#include "guard/arg_gate.h"

#include <gtest/gtest.h>

namespace ostrel::guard {
namespace {

TEST(ArgGate, MessagesNameTheCharacterAndByteIndex) {
  struct Case {
    std::string value;
    std::string message;  // empty: accepted
  } cases[] = {
      {"open;x", "policy: shell metacharacter rejected: arg state contains ';' at index 4"},
      {"a\tb", "policy: shell metacharacter rejected: arg state contains '\\t' at index 1"},
      {"\nx", "policy: shell metacharacter rejected: arg state contains '\\n' at index 0"},
      {"x\r", "policy: shell metacharacter rejected: arg state contains '\\r' at index 1"},
      {"C:\\dir", "policy: shell metacharacter rejected: arg state contains '\\\\' at index 2"},
      {"\xc3\xa9$HOME", "policy: shell metacharacter rejected: arg state contains '$' at index 2"},
      {"a|b;c", "policy: shell metacharacter rejected: arg state contains '|' at index 1"},
      {"run `id`", "policy: shell metacharacter rejected: arg state contains '`' at index 4"},
      {"has blanks and 'quotes' \"too\" *?!#~/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    Status got = ValidateArg("state", c.value);
    if (c.message.empty()) {
      EXPECT_TRUE(got) << c.value;
      continue;
    }
    ASSERT_FALSE(got) << c.value;
    EXPECT_EQ(got.error().Text(), c.message);
    EXPECT_TRUE(got.error().Is(ErrShellMeta()));
  }
}

TEST(ArgGate, ExactlyFifteenCharacters) {
  std::string refused;
  for (int c = 0; c < 256; ++c)
    if (IsShellMeta(static_cast<char>(c))) refused += static_cast<char>(c);
  EXPECT_EQ(refused, "\t\n\r$&();<>\\`{|}");
  for (char c : refused) EXPECT_FALSE(ValidateArg("x", std::string(1, c)));
}

TEST(ArgGate, SliceNamesPositionsAndStopsAtTheFirst) {
  EXPECT_TRUE(ValidateArgSlice("positional", {"acme", "tools", "12"}));
  Status got = ValidateArgSlice("positional", {"acme", "tools", "1;2", "a&b"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "policy: shell metacharacter rejected: arg positional[2] contains ';' at index 1");
}

TEST(ArgGate, NamedValues) {
  EXPECT_TRUE(ValidateArgs({}));
  EXPECT_TRUE(ValidateArgs({{"state", "open"}, {"q", "a b"}}));
  Status got = ValidateArgs({{"state", "open"}, {"q", "x|y"}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "policy: shell metacharacter rejected: arg q contains '|' at index 1");
}

}  // namespace
}  // namespace ostrel::guard
