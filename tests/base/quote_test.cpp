/*
 * Checks quoting of plain, control, invalid and non-ASCII text against exact results.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The NUL case passes its length, 5, because the bare literal would end after three bytes.
TEST(Quote, EscapesLikeMessagesExpect) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnl", "\"tab\\there\\nnl\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"\xFF", "\"\\xff\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ostrel
