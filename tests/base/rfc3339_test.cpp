#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono;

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

TEST(Rfc3339, SecondsTakeEveryFourDigitYear) {
  EXPECT_EQ(ParseRFC3339Seconds("2026-12-14T11:20:31.999+01:00"), sys_days(2026y / 12 / 14) + 10h + 20min + 31s);
  EXPECT_EQ(ParseRFC3339Seconds("9999-12-31T23:59:59Z"), sys_days(9999y / 12 / 31) + 23h + 59min + 59s);
  EXPECT_EQ(ParseRFC3339Seconds("0001-01-01T00:00:00Z"), sys_days(1y / 1 / 1));
  for (const char* bad : {"2026-12-14T10:20:31", "2026-12-14T10:20:31.Z", "2026-12-14 10:20:31Z"}) {
    EXPECT_FALSE(ParseRFC3339Seconds(bad)) << bad;
  }
}

}  // namespace
}  // namespace ostrel
