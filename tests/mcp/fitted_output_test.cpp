// A tool call's output held within a budget: JSON kept compact, a list cut
// to the leading elements that fit (never inside one), anything else too
// large refused, whatever the chunks it is written in.
#include "mcp/fitted_output.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ostrel::mcp {
namespace {

using Kind = FittedOutput::Fitted::Kind;

// `bytes` is the size of the full output, compacted if it is JSON, even when `text` is cut or
// empty. `shown` and `total` count list elements and stay 0 for output that is not a complete JSON
// list.
struct Case {
  const char* name;
  std::string output;
  size_t budget;
  Kind kind;
  std::string text;
  bool json;
  uint64_t bytes;
  uint64_t shown = 0;
  uint64_t total = 0;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Fitting : public ::testing::TestWithParam<Case> {};

// Writes `output` through a stream in pieces of `chunk` bytes, which must not be 0 or the loop
// would never advance. An empty output writes nothing before `Finish`.
FittedOutput::Fitted Fit(const std::string& output, size_t budget, size_t chunk) {
  FittedOutput fitted(budget);
  std::ostream out(&fitted);
  for (size_t at = 0; at < output.size(); at += chunk) out << output.substr(at, chunk);
  out.flush();
  return fitted.Finish();
}

TEST_P(Fitting, KeepsWhatFitsWhateverTheChunks) {
  const Case& c = GetParam();
  // Single bytes split every token and escape, while the last size passes the output in one write.
  // Its `+ 1` keeps the step above zero for the empty case.
  for (size_t chunk : {size_t{1}, size_t{3}, c.output.size() + 1}) {
    SCOPED_TRACE(chunk);
    auto fitted = Fit(c.output, c.budget, chunk);
    EXPECT_EQ(fitted.kind, c.kind);
    EXPECT_EQ(fitted.text, c.text);
    EXPECT_EQ(fitted.json, c.json);
    // A list that was cut still carries a parsed value; plain text and refused output do not.
    EXPECT_EQ(fitted.value.has_value(), c.json && c.kind != Kind::kTooLarge);
    EXPECT_EQ(fitted.bytes, c.bytes);
    EXPECT_EQ(fitted.shown, c.shown);
    EXPECT_EQ(fitted.total, c.total);
  }
}

// The budget is inclusive and counts brackets and commas. With 20 bytes, two elements of 7 make 17
// and a third would make 25, so two are kept. The strings with brackets in them fill their 14
// bytes exactly. Cutting stops at the first element that does not fit: the `1` after the long
// string would fit alone, yet the list comes out empty.
INSTANTIATE_TEST_SUITE_P(
    Mcp, Fitting,
    ::testing::Values(
        Case{"PrettyListIsCompacted", "[\n  {\"a\": 1},\n  {\"b\": \"x y\"}\n]\n", 100, Kind::kWhole,
             R"([{"a":1},{"b":"x y"}])", true, 21, 2, 2},
        Case{"EmptyList", "[ ]\n", 10, Kind::kWhole, "[]", true, 2},
        Case{"ListCutAfterTheElementsThatFit", R"([{"n":1},{"n":2},{"n":3},{"n":4}])", 20, Kind::kLeading,
             R"([{"n":1},{"n":2}])", true, 33, 2, 4},
        Case{"BracketsAndCommasInsideStringsAreText", R"(["a,]","b\"]",{"c":"[,"}])", 14, Kind::kLeading,
             R"(["a,]","b\"]"])", true, 25, 2, 3},
        Case{"NestedListsAreOneElement", "[[1,2],[3,[4]],5]", 8, Kind::kLeading, "[[1,2]]", true, 17, 1, 3},
        Case{"FirstElementTooLargeLeavesNone", R"(["0123456789",1])", 8, Kind::kLeading, "[]", true, 16, 0, 2},
        Case{"ObjectThatFits", "{\n  \"a\": [1, 2]\n}", 20, Kind::kWhole, R"({"a":[1,2]})", true, 11},
        Case{"ObjectTooLarge", R"({"a":"0123456789"})", 10, Kind::kTooLarge, "", true, 18},
        Case{"Scalar", "42\n", 10, Kind::kWhole, "42", true, 2},
        Case{"TextThatIsNoJson", "ok: 204 No Content\n", 100, Kind::kWhole, "ok: 204 No Content\n", false, 19},
        Case{"TextTooLarge", "ok: 204 No Content\n", 5, Kind::kTooLarge, "", false, 19},
        Case{"SomethingAfterTheList", "[1] [2]", 100, Kind::kWhole, "[1] [2]", false, 7},
        Case{"MismatchedBrackets", "[{]", 100, Kind::kWhole, "[{]", false, 3},
        Case{"WordThatIsNoLiteral", "okay", 100, Kind::kWhole, "okay", false, 4},
        Case{"UnclosedList", "[1,2", 100, Kind::kWhole, "[1,2", false, 4},
        Case{"Nothing", "", 10, Kind::kWhole, "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedOutput, HoldsAboutTheBudgetForAnOutputOfAnySize) {
  FittedOutput fitted(1000);
  std::ostream out(&fitted);
  out << "[";
  std::string element = R"({"id":1234567,"title":"an item of a long listing"})";
  for (int i = 0; i < 200000; ++i) out << (i ? "," : "") << element;
  out << "]";
  auto result = fitted.Finish();
  EXPECT_EQ(result.kind, Kind::kLeading);
  EXPECT_EQ(result.total, 200000u);
  // 19 elements take 950 + 18 + 2 = 970 bytes; one more with its comma would make 1021.
  EXPECT_EQ(result.shown, 19u);  // 19 elements of 50 bytes, their commas and the brackets: within 1000
  EXPECT_LE(result.text.size(), 1000u);
  // The whole output is counted, not the part kept: two brackets, 200000 elements and 199999
  // commas, 10200001 bytes in all.
  EXPECT_EQ(result.bytes, 2 + 200000 * element.size() + 199999);
}

}  // namespace
}  // namespace ostrel::mcp
