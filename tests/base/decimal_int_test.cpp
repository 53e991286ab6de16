// Decimal integers as policy files and command lines write them.
#include "base/decimal_int.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Both ends of int64_t parse, and one past the maximum gives nullopt instead of wrapping round.
// Leading zeros don't mean octal: 007 is 7.
TEST(DecimalInt, SignAndDigitsOnly) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"\t5", std::nullopt},
      {"5\n", std::nullopt},
      {"+ 5", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"++5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"5x", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"\xd9\xa5", std::nullopt},  // a digit of another script
  };
  // The quotes around the text make a leading or trailing blank visible in a failure message, and
  // the empty string recognisable as such.
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseDecimalInt(text), want) << '"' << text << '"';
}

}  // namespace
}  // namespace ostrel
