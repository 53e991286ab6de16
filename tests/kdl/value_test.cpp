/*
 * Pins the text DefaultText gives for each kind of Value, and what equality between values takes
 * into account. The values are built directly with the factory functions, so no parsing is
 * involved.
 */
#include "kdl/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel::kdl {
namespace {

// Plain notation holds for 0.0001 and 123456, while 0.00001 and 1234567 switch to an exponent of
// at least two digits. Digits are not cut to six: 1234567 keeps all seven. Comparing text also
// covers NaN, which equals nothing, and the sign of -0.0.
TEST(KdlDefaultText, FloatsUseShortestTextWithExponentOutsideSixDigits) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {{1.5, "1.5"},         {1.0, "1"},
               {0.1, "0.1"},         {123456.0, "123456"},
               {1234567.0, "1.234567e+06"}, {0.0001, "0.0001"},
               {0.00001, "1e-05"},   {-0.0, "-0"},
               {1e100, "1e+100"},    {-2.5e-10, "-2.5e-10"},
               {std::numeric_limits<double>::infinity(), "+Inf"},
               {-std::numeric_limits<double>::infinity(), "-Inf"},
               {std::nan(""), "NaN"}};
  for (const auto& c : cases) EXPECT_EQ(DefaultText(Value::Float(c.d)), c.text) << c.d;
}

// Big numbers print the text they hold, so the capital E and the plus sign survive.
TEST(KdlDefaultText, OtherKinds) {
  EXPECT_EQ(DefaultText(Value::String("a b")), "a b");
  EXPECT_EQ(DefaultText(Value::Int(-7)), "-7");
  EXPECT_EQ(DefaultText(Value::Big(BigInt{"-123456789012345678901"})), "-123456789012345678901");
  EXPECT_EQ(DefaultText(Value::Big(BigFloat{"1.23E+1000"})), "1.23E+1000");
  EXPECT_EQ(DefaultText(Value::Bool(true)), "true");
  EXPECT_EQ(DefaultText(Value::Null()), "<nil>");
}

TEST(KdlValue, EqualityIgnoresHowTheNumberWasWritten) {
  Value hex = Value::Int(31);
  hex.set_literal("0x1F");
  EXPECT_EQ(hex, Value::Int(31));
  Value typed = Value::Int(31);
  typed.set_type("u8");
  EXPECT_NE(typed, Value::Int(31));
}

}  // namespace
}  // namespace ostrel::kdl
