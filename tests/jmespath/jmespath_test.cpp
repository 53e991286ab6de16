#include "jmespath/jmespath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::json {
// Readable failure messages.
void PrintTo(const Value& value, std::ostream* out) {
  auto text = Encode(value);
  *out << (text ? *text : "<unencodable>");
}
}  // namespace ostrel::json

namespace ostrel::jmespath {
namespace {

using ::testing::HasSubstr;

json::Value J(std::string_view text) {
  auto value = json::Parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

json::Value Eval(std::string_view expression, std::string_view data, const Variables& vars = {}) {
  auto result = Search(expression, J(data), vars);
  EXPECT_TRUE(result.has_value()) << expression << ": " << result.error().Text();
  return result ? std::move(*result) : json::Value("<error>");
}

Error EvalError(std::string_view expression, std::string_view data = "{}") {
  auto result = Search(expression, J(data));
  EXPECT_FALSE(result.has_value()) << expression;
  return result ? Error::New("no error") : result.error();
}

TEST(JmespathVariables, CallerVariablesAreVisibleAndLetShadowsThem) {
  Variables vars{{"who", J(R"({"name": "ana"})")}, {"limit", json::Value(2)}};
  EXPECT_EQ(Eval("$who.name", "{}", vars), json::Value("ana"));
  EXPECT_EQ(Eval("items[?n > $limit].n", R"({"items": [{"n": 1}, {"n": 3}]})", vars), J("[3]"));
  EXPECT_EQ(Eval("let $limit = `0` in items[?n > $limit].n", R"({"items": [{"n": 1}, {"n": 3}]})", vars), J("[1, 3]"));
  // Bindings of one let see the enclosing scope, not each other.
  EXPECT_EQ(Eval("let $limit = `5`, $old = $limit in $old", "{}", vars), json::Value(2));
  EXPECT_EQ(Eval("$", R"({"a": 1})", vars), J(R"({"a": 1})"));

  Error error = EvalError("$nope");
  EXPECT_EQ(KindOf(error), ErrorKind::UndefinedVariable);
  EXPECT_EQ(error.Text(), "undefined variable $nope");
}

TEST(JmespathErrors, KindsAndMessages) {
  struct Case {
    std::string expression;
    ErrorKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"foo[", ErrorKind::Syntax, "syntax error at position 4: expected a number, \":\" or \"*\", got end of expression"},
      {"foo.1", ErrorKind::Syntax, "syntax error at position 4: expected an identifier"},
      {"", ErrorKind::Syntax, "syntax error at position 0: unexpected end of expression"},
      {"a ~ b", ErrorKind::Syntax, "syntax error at position 2: unexpected character \"~\""},
      {"`{bad}`", ErrorKind::Syntax, "syntax error at position 0: invalid JSON literal"},
      {"'open", ErrorKind::Syntax, "syntax error at position 0: unclosed ' delimiter"},
      {"nope(@)", ErrorKind::UnknownFunction, "unknown function nope()"},
      {"abs(`1`, `2`)", ErrorKind::InvalidArity, "abs() takes 1 argument, got 2"},
      {"not_null()", ErrorKind::InvalidArity, "not_null() takes at least 1 argument, got 0"},
      {"abs('x')", ErrorKind::InvalidType, "argument 1 of abs() must be number, got string"},
      {"sum(`[1, \"a\"]`)", ErrorKind::InvalidType, "argument 1 of sum() must be array[number], got an array with other elements"},
      {"sort_by(@, name)", ErrorKind::InvalidType, "argument 2 of sort_by() must be expression reference (&...), got null"},
      {"&foo", ErrorKind::InvalidType, "expression reference"},
      {"[::0]", ErrorKind::InvalidValue, "slice step cannot be 0"},
      {"`1` / `0`", ErrorKind::InvalidValue, "not a finite number"},
      {"'a' + `1`", ErrorKind::InvalidType, "operator + needs two numbers, got string and number"},
      {"pad_left('x', `1.5`)", ErrorKind::InvalidValue, "argument 2 of pad_left() must be a whole number of 0 or more, got 1.5"},
  };
  for (const Case& c : cases) {
    Error error = EvalError(c.expression, "[]");
    EXPECT_EQ(KindOf(error), c.kind) << c.expression << ": " << error.Text();
    EXPECT_THAT(error.Text(), HasSubstr(c.text)) << c.expression;
  }
  EXPECT_EQ(KindOf(Error::New("plain")), std::nullopt);
  EXPECT_EQ(KindOf(Error::Prefix("respfmt: ", EvalError("abs()"))), ErrorKind::InvalidArity);
}

// Every shape of hostile nesting ends in an error, never in a stack overflow.
TEST(JmespathLimits, DeepNestingIsRefused) {
  auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const int n = 100000;
  const std::vector<std::string> hostile = {
      repeat("(", n) + "a" + repeat(")", n),
      "a" + repeat(".a", n),
      repeat("!", n) + "a",
      repeat("-", n) + "`1`",
      repeat("[", n) + "a" + repeat("]", n),
      repeat("{a:", n) + "a" + repeat("}", n),
      "a" + repeat("[0]", n),
      "a" + repeat(" | a", n),
      repeat("abs(", n) + "`1`" + repeat(")", n),
      repeat("let $a = `1` in ", n) + "$a",
      repeat("a ? b : ", n) + "c",
      "`1`" + repeat(" + `1`", n),
  };
  for (const std::string& expression : hostile) {
    auto compiled = Expression::Compile(expression);
    ASSERT_FALSE(compiled.has_value()) << expression.substr(0, 40);
    EXPECT_EQ(KindOf(compiled.error()), ErrorKind::Syntax);
    EXPECT_THAT(compiled.error().Text(), HasSubstr("nests deeper than"));
  }
  // Reasonable depth still works.
  EXPECT_EQ(Eval("a" + repeat(".a", 100), "{}"), json::Value());
  EXPECT_EQ(Eval(repeat("(", 100) + "`7`" + repeat(")", 100), "{}"), json::Value(7));
}

// Parts of computed values must outlive the temporaries they came from, and
// searched data must never be changed by moves out of shared results.
TEST(JmespathValues, ComputedValuesAndBorrowedDataStayIntact) {
  const std::string data = R"({"a": [3, 1, 2], "o": [{"k": "x", "v": [1, [2]]}, {"k": "y", "v": [[3], 4]}],
                              "m": {"p": {"q": 1}}, "n": {"p": {"r": 2}}})";
  struct Case {
    std::string expression;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"sort(a)[0]", "1"},
      {"reverse(o)[0].v[0][0]", "3"},
      {"let $s = sort(a) in [$s[0], $s[-1], $s]", "[1, 3, [1, 2, 3]]"},
      {"o[*].v[][]", "[1, 2, 3, 4]"},
      {"o[*].v[] | [0]", "1"},
      {"merge(m, n).p", R"({"r": 2})"},
      {"items(m)[0][1].q", "1"},
      {"not_null(sort(a))[1]", "2"},
      {"max_by(o, &k).v", "[[3], 4]"},
      {"[sort(a), sort(a)][][]", "[1, 2, 3, 1, 2, 3]"},
      {"to_array(o[0])[0].k", R"("x")"},
      {"o[?k == 'y'] | [0].v[-1]", "4"},
      {"sort_by(o, &k)[].k", R"(["x", "y"])"},
      {"group_by(o, &k).y[0].v", "[[3], 4]"},
  };
  const json::Value original = J(data);
  json::Value searched = original;
  for (const Case& c : cases) {
    auto result = Search(c.expression, searched);
    ASSERT_TRUE(result.has_value()) << c.expression << ": " << result.error().Text();
    EXPECT_EQ(*result, J(c.want)) << c.expression;
  }
  EXPECT_EQ(searched, original);
  Variables vars{{"v", original}};
  EXPECT_EQ(Eval("$v.a[]", "{}", vars), J("[3, 1, 2]"));
  EXPECT_EQ(vars.at("v"), original);
}

TEST(JmespathExpression, CompiledOnceSearchedManyTimesAcrossThreads) {
  auto compiled = Expression::Compile("[?state=='open'].{n: number, t: title}");
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(compiled->text(), "[?state=='open'].{n: number, t: title}");
  const json::Value data = J(R"([{"state": "open", "number": 1, "title": "a"},
                                 {"state": "closed", "number": 2, "title": "b"},
                                 {"state": "open", "number": 3, "title": "c"}])");
  const json::Value want = J(R"([{"n": 1, "t": "a"}, {"n": 3, "t": "c"}])");
  Expression copy = *compiled;
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto result = (t % 2 ? copy : *compiled).Search(data);
        ok[t] += result.has_value() && *result == want;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(4, 50));
}

// let and in are keywords only where a let expression can start.
TEST(JmespathSemantics, LetAndInStayUsableAsFieldNames) {
  const std::string data = R"({"let": {"in": 1}, "in": 2})";
  EXPECT_EQ(Eval("let", data), J(R"({"in": 1})"));
  EXPECT_EQ(Eval("let.in", data), json::Value(1));
  EXPECT_EQ(Eval("[let, in]", data), J(R"([{"in": 1}, 2])"));
  EXPECT_EQ(Eval("let $let = let in $let.in", data), json::Value(1));
  EXPECT_EQ(Eval("map(&$.in, [`1`, `2`])", data), J("[2, 2]"));
  EXPECT_EQ(KindOf(EvalError("foo.let $x = `1` in $x")), ErrorKind::Syntax);
  EXPECT_EQ(KindOf(EvalError("let $x = `1` $x")), ErrorKind::Syntax);
}

TEST(JmespathSemantics, ArithmeticTernaryAndTruthiness) {
  struct Case {
    std::string expression;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"`-7` % `3`", "2"},  // the remainder takes the divisor's sign
      {"`7` % `-3`", "-2"},
      {"`-7` // `2`", "-4"},
      {"`2` - `3` - `4`", "-5"},
      {"`2` * `3` + `4` * `5`", "26"},
      {"- `2` * `3`", "-6"},
      {"`1` ? 'a' : 'b'", R"("a")"},
      {"`0` ? 'a' : 'b'", R"("a")"},  // every number is true
      {"`false` ? 'a' : `null` ? 'b' : 'c'", R"("c")"},
      {"length(@) && 'nonempty'", R"("nonempty")"},
      {"!`[]`", "true"},
      {"'a' < 'b'", "null"},  // ordering is for numbers only
      {"`[1, 2]` == `[1, 2.0]`", "true"},
      {"`true` ? 'a' : 'b' | length(@)", "1"},  // the pipe applies to the whole conditional
      {"`null` || `false` ? 'a' : 'b'", R"("b")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression, "[1]"), J(c.want)) << c.expression;

  for (const char* falsy : {"null", "false", "\"\"", "[]", "{}"}) EXPECT_FALSE(IsTruthy(J(falsy))) << falsy;
  for (const char* truthy : {"0", "true", "\" \"", "[null]", "{\"a\": null}"}) EXPECT_TRUE(IsTruthy(J(truthy))) << truthy;
}

// String functions count code points, not bytes.
TEST(JmespathStrings, MeasureInCodePoints) {
  struct Case {
    std::string expression;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"length('h\u00e9llo')", "5"},
      {"find_first('h\u00e9llo', 'l')", "2"},
      {"find_last('h\u00e9llo', 'l', `0`, `-1`)", "3"},
      {"pad_left('\u00e9', `3`, '\u00b7')", "\"\u00b7\u00b7\u00e9\""},
      {"split('a\u00e9b', '')", "[\"a\", \"\u00e9\", \"b\"]"},
      {"upper('\u00e9cole \u03b1')", "\"\u00c9COLE \u0391\""},
      {"lower('\u00c9COLE')", "\"\u00e9cole\""},
      {"trim('\u3000 x \u00a0')", "\"x\""},
      {"'h\u00e9llo'[1:3]", "\"\u00e9l\""},
      {"replace('aaa', '', '-')", "\"-a-a-a-\""},
      {"to_string(`{\"a\": \"<b>\"}`)", R"("{\"a\":\"\\u003cb\\u003e\"}")"},
      {"to_number(' 1')", "null"},
      {"to_number('-1.5e2')", "-150"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression, "{}"), J(c.want)) << c.expression;
  // Invalid UTF-8 in data counts one code point per stray byte instead of failing.
  json::Value bytes(std::string("a\xff\xfe"));
  auto length = Search("length(@)", bytes);
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(*length, json::Value(3));
}

TEST(JmespathStrings, MalformedSequencesCountPerByte) {
  // Overlong forms and encoded surrogates are no code points: each of their
  // bytes counts on its own, as a stray byte does.
  const std::string cases[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  for (const std::string& text : cases) {
    auto length = Search("length(@)", json::Value(text));
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, json::Value(static_cast<double>(text.size()))) << testing::PrintToString(text);
  }
}

TEST(JmespathStrings, CaseMappingKeepsStrayBytes) {
  // \xE9 alone is malformed UTF-8, not the Latin-1 letter é.
  auto upper = Search("upper(@)", json::Value(std::string("a\xE9" "b\xC3\xA9")));
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(*upper, json::Value(std::string("A\xE9" "B\xC3\x89")));
}

}  // namespace
}  // namespace ostrel::jmespath
