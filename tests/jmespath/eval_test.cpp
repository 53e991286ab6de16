// Eval, EvalBool and Validate: the exact messages the callers print and
// JMESPath truthiness.
#include "jmespath/eval.h"

#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"

namespace ostrel::jmespath {
namespace {

json::Value J(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

TEST(Eval, BindsVariablesAndUsesTheFunctionLibrary) {
  Variables vars{{"want", json::Value("open")}, {"min", json::Value(2)}};
  auto out = Eval(J(R"([{"n":1,"s":"open"},{"n":2,"s":"open"},{"n":3,"s":"closed"}])"),
                  "length([?s==$want && n>=$min])", vars);
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(*out, json::Value(1));
}

TEST(Eval, Messages) {
  auto parse = Eval(J("{}"), "foo[", {});
  ASSERT_FALSE(parse.has_value());
  EXPECT_TRUE(parse.error().Text().starts_with("respfmt: parse jmespath \"foo[\": ")) << parse.error().Text();
  auto eval = Eval(J("{}"), "abs(@)", {});
  ASSERT_FALSE(eval.has_value());
  EXPECT_TRUE(eval.error().Text().starts_with("respfmt: eval jmespath \"abs(@)\": ")) << eval.error().Text();
  // The evaluator's classification stays reachable through the prefix.
  EXPECT_EQ(KindOf(eval.error()), ErrorKind::InvalidType);
}

TEST(EvalBool, Truthiness) {
  struct Case {
    const char* data;
    const char* expression;
    bool want;
  };
  const Case cases[] = {
      {"[]", "length(@)", true},  // 0 is a number, and numbers are true
      {"[]", "@", false},
      {"[0]", "@", true},
      {"{}", "@", false},
      {R"({"a":1})", "@", true},
      {"null", "@", false},
      {R"("")", "@", false},
      {R"("x")", "@", true},
      {"false", "@", false},
      {"true", "@", true},
      {"0", "@", true},
      {R"({"state":"done"})", "state=='done'", true},
      {R"({"state":"running"})", "state=='done'", false},
      {"{}", "missing", false},
  };
  for (const auto& c : cases) {
    auto out = EvalBool(J(c.data), c.expression, {});
    ASSERT_TRUE(out.has_value()) << c.expression << ": " << out.error().Text();
    EXPECT_EQ(*out, c.want) << c.data << " | " << c.expression;
  }
}

TEST(EvalBool, ErrorsComeBackUnchanged) {
  auto out = EvalBool(J("{}"), "abs(@)", {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Text(), Eval(J("{}"), "abs(@)", {}).error().Text());
}

TEST(Validate, SyntaxOnly) {
  EXPECT_TRUE(Validate("items[?state=='open'] | length(@)").has_value());
  EXPECT_TRUE(Validate("abs(@)").has_value());  // type errors only show when evaluated
  EXPECT_TRUE(Validate("$undefined_here").has_value());
  auto bad = Validate("items[?");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Text().starts_with("respfmt: parse jmespath \"items[?\": ")) << bad.error().Text();
  EXPECT_EQ(KindOf(bad.error()), ErrorKind::Syntax);
}

}  // namespace
}  // namespace ostrel::jmespath
