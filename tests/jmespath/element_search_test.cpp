// A search fed one element of a list at a time must answer as the search of
// the whole list does, results and failures alike, and refuse the
// expressions it cannot answer that way.
#include <gtest/gtest.h>

#include <string>

#include "jmespath/jmespath.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::jmespath {
namespace {

json::Value J(std::string_view text) {
  auto value = json::Parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

std::string Outcome(const Result<json::Value>& r) {
  if (!r) return "error: " + r.error().Text();
  return json::Encode(*r).value_or("unencodable");
}

// The element search's outcome, fed `list` one element at a time.
std::string ElementwiseOutcome(ElementSearch search, const json::Value& list) {
  for (const auto& element : list.as_array()) {
    if (auto ok = search.Add(element); !ok) return "error: " + ok.error().Text();
  }
  return Outcome(search.Finish());
}

const char* kList = R"([
  {"number": 1, "state": "open", "title": "a", "labels": [{"name": "bug"}], "size": 3},
  {"number": 2, "state": "closed", "title": "b", "labels": [], "size": null},
  null,
  {"number": 3, "state": "open", "title": "c", "labels": [{"name": "ui"}, {"name": "bug"}]},
  [1, 2],
  "text",
  {"number": 4, "state": "open", "title": null, "size": 8}
])";

TEST(ElementSearch, AnswersAsTheWholeSearch) {
  const json::Value list = J(kList);
  for (const char* query : {
           "[?state=='open'].{n: number, t: title}", "[?state=='open'].number", "[*].title", "[*]", "[*].labels[0].name",
           "[?size > `2`].number", "[?labels[?name=='bug']].number | sort(@)", "[*].number | [0]",
           "[*].number | length(@) | to_string(@)", "[?state=='open'] | [].title | join(', ', @)",
           "[*].[let $n = number in {n: $n}]", "[?contains(title, 'a')]", "[?missing]", "[*].[number, state]",
           // Failures meet the same element first.
           "[*].length(number)", "[*].abs(title)", "[*].[$unbound]", "[?state=='open'] | sort_by(@, &title)",
       }) {
    auto compiled = Expression::Compile(query);
    ASSERT_TRUE(compiled) << query;
    auto search = ElementSearch::Of(*compiled);
    ASSERT_TRUE(search) << query;
    EXPECT_EQ(ElementwiseOutcome(std::move(*search), list), Outcome(compiled->Search(list))) << query;
  }
}

TEST(ElementSearch, OnlyForProjectionsOfTheListThatNeverNameTheWholeData) {
  for (const char* query : {"length(@)", "[0]", "[1:].number", "[].number", "sort_by(@, &number)", "@",
                            "[?number == length($)]", "[*].number | $", "{all: [*].number}", "number",
                            "[*].number || `1`", "[*].labels[].name"}) {
    auto compiled = Expression::Compile(query);
    ASSERT_TRUE(compiled) << query;
    EXPECT_FALSE(ElementSearch::Of(*compiled)) << query;
  }
}

// Past its fixed allowance the element search fails, where the whole search
// may grow its bound with the data: the caller then searches the whole list.
TEST(ElementSearch, StopsAtItsAllowance) {
  const json::Value list = J(R"([{"t": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, {"t": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}])");
  auto compiled = Expression::Compile("[*].t");
  ASSERT_TRUE(compiled);
  SearchOptions small{.budget_bytes = 64, .budget_data_times = 2};
  auto search = ElementSearch::Of(*compiled, small);
  ASSERT_TRUE(search);
  std::string outcome = ElementwiseOutcome(std::move(*search), list);
  EXPECT_TRUE(outcome.starts_with("error: the expression built more than 64 bytes")) << outcome;
  EXPECT_EQ(Outcome(compiled->Search(list, {}, small)), R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"])");
}

}  // namespace
}  // namespace ostrel::jmespath
