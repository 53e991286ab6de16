#include "engine/request.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/leaf_input.h"
#include "guard/coded_error.h"
#include "http/url.h"
#include "support/temp_dir.h"

namespace ostrel::engine {
namespace {

fieldFlag flag(std::string name, std::string type, std::string items = "", bool required = false) {
  return {std::move(name), std::move(type), std::move(items), required, ""};
}

// The leaf's command line read into a request's input, as the leaf does.
RequestInput LeafInput(const cli::Invocation& inv, std::vector<fieldFlag> query, std::vector<fieldFlag> body,
                       std::vector<fieldFlag> form = {}) {
  opDescriptor d;
  d.QueryFlags = std::move(query);
  d.BodyFlags = std::move(body);
  d.FormFlags = std::move(form);
  return LeafRequestInput(d, inv);
}

// The JSON body a request sends, as the request assembler builds it: none
// when there are no members.
Result<std::optional<std::string>> BodyOf(const cli::Invocation& inv, const std::vector<fieldFlag>& flags) {
  auto members = bodyMembers(LeafInput(inv, {}, flags), flags);
  if (!members) return std::unexpected(members.error());
  if (members->empty()) return std::optional<std::string>();
  return encodeMembers(std::move(*members));
}

Result<MultipartBody> FormOf(const cli::Invocation& inv, const std::vector<fieldFlag>& flags, bool dry) {
  return assembleMultipart(*LeafInput(inv, {}, {}, flags).form, dry);
}

// Every byte a body sends, files included.
std::string bytesOf(const http::Body& body) {
  std::string out(body.Size(), '\0');
  auto n = body.ReadAt(out.data(), out.size(), 0);
  EXPECT_TRUE(n.has_value());
  out.resize(n.value_or(0));
  return out;
}

// A new file in `dir` holding `content`; removed with the directory, even
// when an assertion ends the test early.
std::string tempFile(const test::TempDir& dir, const std::string& content) {
  static int files = 0;
  std::string name = "file" + std::to_string(++files) + ".txt";
  dir.WriteFile(name, content);
  return dir.Join(name);
}

TEST(StringifyFlag, NumberFormsByType) {
  cli::Invocation inv;
  inv.SetValue("n", 2000000.0).SetValue("i", int64_t{2000000}).SetValue("f", 1.5e-5).SetValue("b", false);
  inv.SetValue("ai", std::vector<int64_t>{1, 2}).SetValue("an", std::vector<double>{0.5, 1e6});
  inv.SetValue("as", std::vector<std::string>{"x", "y z"}).SetValue("s", std::string("text"));
  EXPECT_EQ(stringifyFlag(inv, flag("n", "number")), "2e+06");
  EXPECT_EQ(stringifyFlag(inv, flag("i", "integer")), "2000000");
  EXPECT_EQ(stringifyFlag(inv, flag("f", "number")), "1.5e-05");
  EXPECT_EQ(stringifyFlag(inv, flag("b", "boolean")), "false");
  EXPECT_EQ(stringifyFlag(inv, flag("ai", "array", "integer")), "1,2");
  EXPECT_EQ(stringifyFlag(inv, flag("an", "array", "number")), "0.5,1e+06");
  EXPECT_EQ(stringifyFlag(inv, flag("as", "array", "string")), "x,y z");
  EXPECT_EQ(stringifyFlag(inv, flag("s", "weird")), "text");
}

TEST(LeafRequestInput, QuerySetFlagsOnlySortedAndFormEncoded) {
  cli::Invocation inv;
  inv.SetValue("z", std::string("a b&c")).SetValue("a", std::vector<int64_t>{1, 2}).SetValue("empty", std::string());
  std::vector<fieldFlag> flags = {flag("z", "string"), flag("a", "array", "integer"), flag("empty", "string"),
                                  flag("unset", "string")};
  EXPECT_EQ(http::EncodeQuery(LeafInput(inv, flags, {}).query), "a=1%2C2&empty=&z=a+b%26c");
  EXPECT_TRUE(LeafInput(cli::Invocation(), flags, {}).query.empty());
}

TEST(AssembleBody, FlagsTypedRequiredAndEmpty) {
  std::vector<fieldFlag> flags = {flag("title", "string", "", true), flag("labels", "array", "integer"),
                                  flag("closed", "boolean")};
  cli::Invocation inv;
  inv.SetValue("title", std::string("<x>")).SetValue("labels", std::vector<int64_t>{3});
  EXPECT_EQ(BodyOf(inv, flags).value(), std::optional<std::string>(R"({"labels":[3],"title":"\u003cx\u003e"})"));

  auto missing = BodyOf(cli::Invocation().SetValue("closed", true), flags);
  EXPECT_EQ(missing.error().Text(), "required body field \"title\" is missing (set --title or supply it via --body-file)");
  EXPECT_EQ(BodyOf(cli::Invocation(), {flag("x", "string")}).value(), std::nullopt);
  EXPECT_EQ(BodyOf(inv, {}).value(), std::nullopt);
}

// Integer flags reach the body as the integers typed, over the whole signed
// 64-bit range: through a double, 9007199254740993 would be sent as ...992.
TEST(AssembleBody, IntegersAreSentExactly) {
  std::vector<fieldFlag> flags = {flag("milestone", "integer"), flag("ids", "array", "integer")};
  cli::Invocation inv;
  inv.SetValue("milestone", int64_t{9007199254740993})
      .SetValue("ids", std::vector<int64_t>{INT64_MIN, INT64_MAX, -9007199254740993});
  EXPECT_EQ(BodyOf(inv, flags).value(),
            std::optional<std::string>(R"({"ids":[-9223372036854775808,9223372036854775807,-9007199254740993],)"
                                       R"("milestone":9007199254740993})"));
  EXPECT_EQ(stringifyFlag(inv, flags[0]), "9007199254740993");
  EXPECT_EQ(stringifyFlag(inv, flags[1]), "-9223372036854775808,9223372036854775807,-9007199254740993");
}

TEST(AssembleBody, BodyFileRules) {
  test::TempDir dir;
  std::vector<fieldFlag> flags = {flag("title", "string", "", true), flag("b", "integer")};
  std::string file = tempFile(dir, R"({"title":"t","a":2,"b":1})");
  cli::Invocation inv;
  inv.SetValue("body-file", file);
  EXPECT_EQ(BodyOf(inv, flags).value(), std::optional<std::string>(R"({"a":2,"b":1,"title":"t"})"));

  cli::Invocation both;
  both.SetValue("body-file", file).SetValue("title", std::string("x"));
  EXPECT_EQ(BodyOf(both, flags).error().Text(), "--body-file and --title are mutually exclusive");

  std::string noTitle = tempFile(dir, R"({"b":1})");
  EXPECT_EQ(BodyOf(cli::Invocation().SetValue("body-file", noTitle), flags).error().Text(),
            "required body field \"title\" is missing (set --title or supply it via --body-file)");
  std::string list = tempFile(dir, "[1]");
  EXPECT_TRUE(BodyOf(cli::Invocation().SetValue("body-file", list), flags)
                  .error().Text().starts_with("--body-file must hold a JSON object: "));
  std::string null = tempFile(dir, "null");
  EXPECT_EQ(BodyOf(cli::Invocation().SetValue("body-file", null), {flag("b", "integer")}).value(), std::nullopt);
  EXPECT_TRUE(BodyOf(cli::Invocation().SetValue("body-file", std::string("/nonexistent/x")), flags)
                  .error().Text().starts_with("read --body-file: "));
}

TEST(AssembleMultipart, DryRunPreviewAndRealBody) {
  test::TempDir dir;
  std::vector<fieldFlag> flags = {flag("attachment", "file"), flag("name", "string"), flag("size", "integer")};
  std::string file = tempFile(dir, "hello");
  cli::Invocation inv;
  inv.SetValue("attachment", file).SetValue("name", std::string("notes"));
  auto dry = FormOf(inv, flags, true).value();
  EXPECT_FALSE(dry.body.has_value());
  EXPECT_EQ(dry.content_type, "multipart/form-data");
  EXPECT_EQ(dry.preview->Find("attachment")->as_string(), "@" + file);
  EXPECT_EQ(dry.preview->Find("name")->as_string(), "notes");
  EXPECT_EQ(dry.preview->Find("size"), nullptr);

  auto real = FormOf(inv, flags, false).value();
  ASSERT_TRUE(real.body.has_value());
  EXPECT_TRUE(real.content_type.starts_with("multipart/form-data; boundary="));
  const std::string sent = bytesOf(*real.body);
  EXPECT_NE(sent.find("hello"), std::string::npos);
  EXPECT_NE(sent.find("filename=\"" + std::filesystem::path(file).filename().string() + "\""), std::string::npos);

  auto none = FormOf(cli::Invocation(), flags, false).value();
  std::string boundary = none.content_type.substr(none.content_type.find('=') + 1);
  EXPECT_EQ(*none.body, "--" + boundary + "--\r\n");

  auto unreadable = FormOf(cli::Invocation().SetValue("attachment", std::string("/nonexistent/f")), flags, false);
  EXPECT_TRUE(unreadable.error().Text().starts_with("open --attachment: "));
}

}  // namespace
}  // namespace ostrel::engine
