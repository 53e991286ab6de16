#include <gtest/gtest.h>

#include "jmespath/eval.h"
#include "stepflow/fake_runner.h"

namespace ostrel::stepflow {
namespace {

using testing::J;

const Inputs kInputs{{"owner", "ostrel-kit"}, {"index", "7"}};

Bindings Bound() {
  return {{"src", J(R"({"title":"Bug","number":3.0,"ratio":0.25,"tiny":1e-05,"big":1234567.5,"open":true,
                      "labels":["a","b"],"user":{"login":"kit"},"gone":null})")},
          {"empty", nullptr}};
}

struct ResolveCase {
  std::string value;
  std::string want;
  std::string wantErr;
  // Set: the wanted error is "$<body>: " and the evaluator's own error for
  // this path over src, with no variables.
  std::string evalPath;
};

TEST(ResolveArg, Table) {
  const ResolveCase cases[] = {
      {"literal", "literal", "", ""},
      {"", "", "", ""},
      {"$owner", "ostrel-kit", "", ""},
      {"$milestone", "", "$milestone is not set (an optional input that was not supplied)", ""},
      {"$src.title", "Bug", "", ""},
      {"$src.number", "3", "", ""},
      {"$src.ratio", "0.25", "", ""},
      {"$src.tiny", "1e-05", "", ""},
      {"$src.big", "1.2345675e+06", "", ""},
      {"$src.open", "true", "", ""},
      {"$src.labels[1]", "b", "", ""},
      {"$src.user", R"({"login":"kit"})", "", ""},
      {"$src.missing", "", "$src.missing resolved to null in the prior response", ""},
      {"$src.gone", "", "$src.gone resolved to null in the prior response", ""},
      {"$empty.id", "", "$empty.id resolved to null in the prior response", ""},
      {"$dst.html_url", "", "$dst.html_url: step \"dst\" is not bound (it runs later or sets no `as`)", ""},
      {"$owner.id", "", "$owner.id: step \"owner\" is not bound (it runs later or sets no `as`)", ""},
      {"$src.title[", "", "", "title["},
      {"$src.$owner", "", "", "$owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto got = ResolveArg(c.value, kInputs, Bound());
    std::string wantErr = c.wantErr;
    if (!c.evalPath.empty()) {
      auto evalErr = jmespath::Eval(Bound().at("src"), c.evalPath, {});
      ASSERT_FALSE(evalErr);
      wantErr = c.value + ": " + evalErr.error().Text();
    }
    if (wantErr.empty()) {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error().Text(), wantErr);
    }
  }
}

TEST(ResolveArgDry, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"literal", "literal"},      {"$owner", "ostrel-kit"},         {"$milestone", "${milestone}"},
      {"$src.title", "${src.title}"}, {"$owner.id", "${owner.id}"}, {"$dst.html_url", "${dst.html_url}"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(ResolveArgDry(value, kInputs), want) << value;
}

TEST(ScalarToString, Table) {
  const std::pair<json::Value, std::string> cases[] = {
      {3.0, "3"},
      {-42, "-42"},
      {-0.0, "0"},
      {0.25, "0.25"},
      {12.5, "12.5"},
      {1e-05, "1e-05"},
      {1234567.5, "1.2345675e+06"},
      {9007199254740993.0, "9007199254740992"},
      {J("9007199254740993"), "9007199254740993"},  // an id a double cannot hold
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9.223372036854776e+18"},
      {true, "true"},
      {false, "false"},
      {"text", "text"},
      {"", ""},
      {nullptr, "null"},
      {J(R"([1,"a",null])"), R"([1,"a",null])"},
      {J(R"({"b":{"c":[]},"a":1.5})"), R"({"a":1.5,"b":{"c":[]}})"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(ScalarToString(value), want) << want;
}

TEST(CondScope, ABindingReplacesAnInputOfItsName) {
  const Bindings inputs{{"dst", "typed"}, {"limit", 5}};
  const Bindings bindings{{"dst", J(R"({"id":12})")}, {"src", J("{}")}};
  const Bindings want{{"dst", J(R"({"id":12})")}, {"limit", 5}, {"src", J("{}")}};
  EXPECT_EQ(CondScope(inputs, bindings), want);
}

}  // namespace
}  // namespace ostrel::stepflow
