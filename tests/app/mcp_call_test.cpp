// Tool names of command paths, and tool calls as the command lines they
// stand for: what goes where, and what no command line could carry.
#include <gtest/gtest.h>

#include "app/mcp_call.h"
#include "app/mcp_tool_name.h"
#include "base/sha256.h"
#include "base/strings.h"
#include "json/parse.h"

namespace ostrel::app {
namespace {

TEST(McpToolName, IsThePathJoinedOrACutWithAHashOfIt) {
  EXPECT_EQ(ToolName({"ops", "forgejo", "issue", "get"}), "ops_forgejo_issue_get");
  EXPECT_EQ(ToolName({"ops", "forgejo", "action", "move-issue"}), "ops_forgejo_action_move-issue");

  std::vector<std::string> odd = {"ops", "x.y", "get"};
  EXPECT_EQ(ToolName(odd), "ops_x-y_get_" + Sha256Hex("ops x.y get").substr(0, 8));

  std::vector<std::string> long_path = {"ops", std::string(40, 'a'), std::string(40, 'b'), "get"};
  std::string name = ToolName(long_path);
  EXPECT_EQ(name.size(), kMaxToolName);
  EXPECT_EQ(name, Join(long_path, "_").substr(0, 55) + "_" + Sha256Hex(Join(long_path, " ")).substr(0, 8));
  // Two paths that cut alike still differ.
  long_path.back() = "list";
  EXPECT_NE(ToolName(long_path), name);
}

ToolEntry ItemGet() {
  using Role = ToolParam::Role;
  using cli::FlagKind;
  ToolEntry e;
  e.path = {"ops", "shop", "item", "get"};
  e.positionals = {{"owner", Role::kPositional, "", FlagKind::kString, true},
                   {"name", Role::kPositional, "", FlagKind::kString, true}};
  e.flags = {{"q", Role::kFlag, "q", FlagKind::kString},
             {"limit", Role::kFlag, "limit", FlagKind::kInt},
             {"price", Role::kFlag, "price", FlagKind::kFloat},
             {"tags", Role::kFlag, "tags", FlagKind::kStringList},
             {"dry_run", Role::kFlag, "dry-run", FlagKind::kBool},
             {"body", Role::kBody, "body-file", FlagKind::kString}};
  return e;
}

struct Case {
  const char* name;
  const char* arguments;
  std::vector<std::string> argv;  // with "<body>" for the body file; empty: refused
  const char* error;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class McpCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(McpCommandLine, StandsForTheCall) {
  const Case& c = GetParam();
  auto arguments = json::Parse(c.arguments);
  ASSERT_TRUE(arguments.has_value());
  auto call = CommandLineFor(ItemGet(), arguments->as_object(), "prog");
  if (c.argv.empty()) {
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().Text(), c.error);
    return;
  }
  ASSERT_TRUE(call.has_value()) << call.error().Text();
  EXPECT_EQ(ArgvOf(*call, "<body>"), c.argv);
}

INSTANTIATE_TEST_SUITE_P(
    App, McpCommandLine,
    ::testing::Values(
        Case{"PositionalsFirst",
             R"({"name":"w","owner":"acme","q":"a b","limit":9007199254740993,"price":2000000,"dry_run":true})",
             {"prog", "ops", "shop", "item", "get", "acme", "w", "--q=a b", "--limit=9007199254740993",
              "--price=2000000", "--dry-run", "--output=json"},
             ""},
        Case{"FalseIsLeftOut", R"({"owner":"a","name":"b","dry_run":false,"price":0.1})",
             {"prog", "ops", "shop", "item", "get", "a", "b", "--price=0.1", "--output=json"}, ""},
        Case{"FlagLikePositionalsBehindDashes", R"({"owner":"-h","name":"b","q":"--help"})",
             {"prog", "ops", "shop", "item", "get", "--q=--help", "--output=json", "--", "-h", "b"}, ""},
        Case{"ListOneFlagPerElement", R"({"owner":"a","name":"b","tags":["x","y z"]})",
             {"prog", "ops", "shop", "item", "get", "a", "b", "--tags=x", "--tags=y z", "--output=json"}, ""},
        Case{"BodyInAFile", R"({"owner":"a","name":"b","body":{"k":[1]}})",
             {"prog", "ops", "shop", "item", "get", "a", "b", "--output=json", "--body-file=<body>"}, ""},
        Case{"CommaInAnElement", R"({"owner":"a","name":"b","tags":["x","y,z"]})", {},
             "property \"tags[1]\": a comma, which the command line takes as a separator of list elements"},
        Case{"Nul", R"({"owner":"a\u0000b","name":"b"})", {},
             "property \"owner\": a NUL character, which no command line can carry"},
        Case{"BeyondSixtyFourBits", R"({"owner":"a","name":"b","limit":1e19})", {},
             "property \"limit\": integer out of the 64-bit range"},
        Case{"LaterPositionalAlone", R"({"name":"b"})", {},
             "property \"name\": given without \"owner\", which comes before it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(McpCommandLine, CarriesTheBodyAsCompactJson) {
  auto arguments = json::Parse(R"({"owner":"a","name":"b","body":{"t":"x","n":[1, 2]}})");
  ASSERT_TRUE(arguments.has_value());
  auto call = CommandLineFor(ItemGet(), arguments->as_object(), "prog");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->body, std::optional<std::string>(R"({"n":[1,2],"t":"x"})"));
}

}  // namespace
}  // namespace ostrel::app
