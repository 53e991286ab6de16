// The canonical printer decides the conformance results, so it gets its own
// checks on forms the suites do not reach.
#include "kdl/canonical.h"

#include <gtest/gtest.h>

#include "kdl/parser.h"

namespace ostrel::kdl {
namespace {

TEST(KdlCanonicalPrinter, PrintsEdgeForms) {
  struct Case {
    const char* input;
    const char* printed;
  } cases[] = {
      {"n 1e300", "n 1E+300\n"},
      {"n 2.5e-7", "n 2.5E-7\n"},
      {"n 0.000001", "n 0.000001\n"},
      {"n \"\\u{0}\\u{85}a b\" \"x=y\" \"1\" \"\"", "n \"\\u{0}\\u{85}a b\" \"x=y\" \"1\" \"\"\n"},
      {"n #nan #-inf 0xFFFFFFFFFFFFFFFFF", "n #nan #-inf 295147905179352825855\n"},
  };
  for (const auto& c : cases) {
    auto doc = ParseV2(c.input);
    ASSERT_TRUE(doc.has_value()) << c.input;
    EXPECT_EQ(testing::PrintCanonical(*doc, Dialect::V2), c.printed) << c.input;
  }
}

TEST(KdlCanonicalPrinter, LongFixedFloatsRoundTrip) {
  std::string input = "n " + std::string(90, '7') + ".0";
  auto doc = ParseV2(input);
  ASSERT_TRUE(doc.has_value());
  std::string printed = testing::PrintCanonical(*doc, Dialect::V2);
  auto again = ParseV2(printed);
  ASSERT_TRUE(again.has_value()) << printed;
  EXPECT_EQ(testing::PrintCanonical(*again, Dialect::V2), printed);
  EXPECT_EQ(again->nodes[0].args[0], doc->nodes[0].args[0]);
}

}  // namespace
}  // namespace ostrel::kdl
