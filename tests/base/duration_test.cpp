/*
 * Checks the conversion between durations and their text in both directions, and the exact
 * messages for an empty text, a missing unit and an unknown one.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Once a larger unit appears, the smaller ones are written even when zero: 1h gives 1h0m0s. 3723 s
// is 3600 + 120 + 3, hence 1h2m3s.
TEST(Duration, FormatsTheProgramsTextForm) {
  struct Case {
    Duration d;
    const char* text;
  } cases[] = {
      {0s, "0s"},           {45s, "45s"},        {90s, "1m30s"},      {10min, "10m0s"},
      {1h, "1h0m0s"},       {1500ms, "1.5s"},    {250ms, "250ms"},    {1500us, "1.5ms"},
      {2us, "2\xC2\xB5s"},  {7ns, "7ns"},        {3723s, "1h2m3s"},   {-90s, "-1m30s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.text);
}

TEST(Duration, ParsesPolicyDurations) {
  struct Case {
    const char* text;
    Duration d;
  } cases[] = {
      {"30s", 30s}, {"1m30s", 90s}, {"1.5s", 1500ms}, {"250ms", 250ms}, {"2h", 2h},
      {"10us", 10us}, {"10\xC2\xB5s", 10us}, {"0", 0s}, {"+5m", 5min}, {"-1s", -1s},
  };
  // Both spellings of microseconds, us and the one with the micro sign, must give the same value;
  // a bare 0 needs no unit.
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Text();
    EXPECT_EQ(*got, c.d) << c.text;
  }
}

TEST(Duration, RejectsMalformedText) {
  EXPECT_EQ(ParseDuration("").error().Text(), "time: invalid duration \"\"");
  EXPECT_EQ(ParseDuration("5").error().Text(), "time: missing unit in duration \"5\"");
  EXPECT_EQ(ParseDuration("5d").error().Text(), "time: unknown unit \"d\" in duration \"5d\"");
  EXPECT_FALSE(ParseDuration("s").has_value());
  EXPECT_FALSE(ParseDuration("1.s5").has_value());
}

}  // namespace
}  // namespace ostrel
