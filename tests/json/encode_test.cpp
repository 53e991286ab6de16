#include "json/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"

namespace ostrel::json {
namespace {

std::string Compact(const Value& v) {
  auto s = Encode(v);
  EXPECT_TRUE(s.has_value());
  return s.value_or("");
}

TEST(JsonEncode, NumbersUseShortestFormWithExponentOutsideRange) {
  struct Case {
    double n;
    const char* text;
  } cases[] = {
      {0, "0"},          {-0.0, "-0"},      {1234567, "1234567"},  {0.5, "0.5"},   {1e20, "100000000000000000000"},
      {1e21, "1e+21"},   {1e-6, "0.000001"}, {1e-7, "1e-7"},       {1.5e-10, "1.5e-10"}, {123.456, "123.456"},
      {-2.5e300, "-2.5e+300"}, {9007199254740993.0, "9007199254740992"},
      // Past the 64-bit integers the shortest digits, then zeros: not the
      // double's exact value (12345678901234567168), which holds digits the
      // number never had. Within them an integral number keeps its digits.
      {12345678901234567890.0, "12345678901234567000"}, {9223372036854775808.0, "9223372036854776000"},
      {-9223372036854775808.0, "-9223372036854775808"}, {9007199254740994.0, "9007199254740994"},
      {1.5e20, "150000000000000000000"}, {4503599627370495.5, "4503599627370495.5"}, {1.25, "1.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compact(Value(c.n)), c.text) << c.n;
}

TEST(JsonEncode, ExactIntegersKeepEveryDigit) {
  EXPECT_EQ(Compact(Value(int64_t{9007199254740993})), "9007199254740993");
  EXPECT_EQ(Compact(Value(INT64_MAX)), "9223372036854775807");
  EXPECT_EQ(Compact(Value(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Compact(Value(18446744073709551615ull)), "18446744073709552000") << "past int64: the double";
  const char* text = R"({"id":9007199254740993,"ids":[-9007199254740993,1],"n":2.5})";
  EXPECT_EQ(Compact(Parse(text).value()), text);
}

TEST(JsonEncode, NonFiniteNumbersAreErrors) {
  EXPECT_EQ(Encode(Value(std::nan(""))).error().Text(), "json: unsupported value: NaN");
  EXPECT_EQ(Encode(Value(std::numeric_limits<double>::infinity())).error().Text(), "json: unsupported value: +Inf");
}

TEST(JsonEncode, StringsEscapeHtmlSeparatorsAndControls) {
  EXPECT_EQ(Compact(Value("<x> & \"q\" \\")), R"("\u003cx\u003e \u0026 \"q\" \\")");
  EXPECT_EQ(Compact(Value("a\nb\tc\r\b\f\x01")), R"("a\nb\tc\r\b\f\u0001")");
  EXPECT_EQ(Compact(Value("\xE2\x80\xA8\xE2\x80\xA9")), R"("\u2028\u2029")");
  EXPECT_EQ(Compact(Value("caf\xC3\xA9 \xF0\x9F\x98\x80")), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
  EXPECT_EQ(Compact(Value("bad\xFF\xC0\xAF")), R"("bad\ufffd\ufffd\ufffd")");
}

TEST(JsonEncode, CompactAndIndentedContainers) {
  auto v = Parse(R"({"b":[1,{"c":null}],"a":{},"e":[],"d":true})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(Compact(*v), R"({"a":{},"b":[1,{"c":null}],"d":true,"e":[]})");
  EXPECT_EQ(EncodeIndent(*v, "  ").value(),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    }\n  ],\n  \"d\": true,\n  \"e\": []\n}");
}

TEST(JsonEncode, RoundTripsThroughParse) {
  auto v = Parse(R"({"k":["x\u0000y", 1e-300, -17, "\u003c"], "u": "\u2028"})");
  ASSERT_TRUE(v.has_value());
  auto again = Parse(Compact(*v));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *v);
}

}  // namespace
}  // namespace ostrel::json
