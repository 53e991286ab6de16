// Tool arguments against an input schema of the kind the server writes.
#include "mcp/arguments.h"

#include <gtest/gtest.h>

#include "json/parse.h"

namespace ostrel::mcp {
namespace {

constexpr const char* kSchema = R"({
  "type": "object",
  "properties": {
    "owner": {"type": "string"},
    "title": {"type": "string"},
    "limit": {"type": "integer"},
    "price": {"type": "number"},
    "open": {"type": "boolean"},
    "ids": {"type": "array", "items": {"type": "integer"}},
    "body": {"type": "object"}
  },
  "required": ["owner", "title"],
  "additionalProperties": false
})";

struct Case {
  const char* name;
  const char* arguments;
  const char* error;  // empty: accepted
};
// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Arguments : public ::testing::TestWithParam<Case> {};

TEST_P(Arguments, AreCheckedAgainstTheSchema) {
  auto schema = json::Parse(kSchema);
  auto arguments = json::Parse(GetParam().arguments);
  // Both results are dereferenced below, so a case with malformed JSON has to stop here.
  ASSERT_TRUE(schema && arguments);
  Tool tool;
  tool.input_schema = schema->as_object();
  // The whole body stands in for its required member.
  tool.whole_body = "body";
  // Only `title` is excused when `body` is given. `owner` is not listed, so a call with nothing
  // but a body still fails for want of it.
  tool.stands_in_for = {"title"};
  auto checked = CheckArguments(tool, arguments->as_object());
  // Success is mapped to the empty string, so one comparison covers accepted and refused cases and
  // pins the exact message.
  EXPECT_EQ(checked ? "" : checked.error().Text(), GetParam().error);
}

// Numbers are judged by value, not spelling: 3.0 passes as an integer and 2.5 does not. A string
// property takes the whole number 7 but refuses 7.5. A null counts as present, so it is reported
// as a wrong type, not as missing. In the last case `body` is present though it is an array, so
// the error names its type and not the absent `title`. An error inside an array carries the index
// of the element, counted from zero, as in `ids[1]`.
INSTANTIATE_TEST_SUITE_P(
    Mcp, Arguments,
    ::testing::Values(
        Case{"Complete", R"({"owner":"a","title":"t","limit":3,"price":2,"open":false,"ids":[1,2]})", ""},
        Case{"WholeNumberWrittenAsDecimal", R"({"owner":"a","title":"t","limit":3.0,"price":2.5})", ""},
        Case{"WholeNumberForText", R"({"owner":7,"title":"t"})", ""},
        Case{"FractionForText", R"({"owner":7.5,"title":"t"})", "property \"owner\": expected string, got number"},
        Case{"MissingRequired", R"({"limit":3,"title":"t"})", "missing required property \"owner\""},
        Case{"MissingBodyMember", R"({"owner":"a"})",
             "missing required property \"title\" (or give the whole body as \"body\")"},
        Case{"WholeBodyStandsInForItsMembers", R"({"owner":"a","body":{"title":"t"}})", ""},
        Case{"WholeBodyStandsInForNoPathParameter", R"({"body":{"title":"t"}})",
             "missing required property \"owner\""},
        Case{"Unknown", R"({"owner":"a","title":"t","Owner":"b"})", "unknown property \"Owner\""},
        Case{"Fraction", R"({"owner":"a","title":"t","limit":2.5})",
             "property \"limit\": expected integer, got number"},
        Case{"NumberAsText", R"({"owner":"a","title":"t","price":"2"})",
             "property \"price\": expected number, got string"},
        Case{"NullIsNoAbsence", R"({"owner":null,"title":"t"})", "property \"owner\": expected string, got null"},
        Case{"Element", R"({"owner":"a","title":"t","ids":[1,"2"]})",
             "property \"ids[1]\": expected integer, got string"},
        Case{"ArrayForObject", R"({"owner":"a","body":[]})", "property \"body\": expected object, got array"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::mcp
