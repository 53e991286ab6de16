/*
 * Checks how KDL text becomes a Document, and which error text comes back when it does not. Parse
 * accepts both KDL 2 and KDL 1, so the tests of tree shape go through it by way of MustParse,
 * while the error table calls ParseV2 directly, where no second grammar can accept the input. Two
 * parameterised suites hold the tables: one maps a literal to its kind and printed text, the other
 * maps bad input to a complete message with line and column. The remaining tests cover the
 * fallback, each grammar alone, nesting limits and documents without nodes.
 */
#include "kdl/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ostrel::kdl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A failed parse is recorded but does not stop the test, because ASSERT macros cannot be used in a
// function that returns a value. The caller then gets an empty Document, so a size assertion
// should come before any indexing into nodes.
Document MustParse(std::string_view text) {
  auto doc = Parse(text);
  EXPECT_TRUE(doc.has_value()) << doc.error().Text();
  return doc ? *doc : Document{};
}

// The placeholder text keeps an unexpected success from reading an error that is not there; the
// caller's comparison then fails with "(parsed)" in its output.
std::string ErrorOf(const Result<Document>& r) {
  EXPECT_FALSE(r.has_value());
  return r ? std::string("(parsed)") : r.error().Text();
}

TEST(KdlParse, NodesArgumentsPropertiesAndChildren) {
  Document doc = MustParse(
      "wrap ostrel ops forgejo {\n"
      "    spec \"forgejo.json\"\n"
      "    can list issue limit=5 limit=10 state=open\n"
      "    empty {}\n"
      "}\n"
      "trailing; other\n");
  // Fatal, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(doc.nodes.size(), 3u);
  const Node& wrap = doc.nodes[0];
  EXPECT_EQ(wrap.name, "wrap");
  EXPECT_THAT(wrap.args, ElementsAre(Value::String("ostrel"), Value::String("ops"), Value::String("forgejo")));
  ASSERT_EQ(wrap.children.size(), 3u);
  const Node& can = wrap.children[1];
  EXPECT_THAT(can.args, ElementsAre(Value::String("list"), Value::String("issue")));
  ASSERT_EQ(can.props.size(), 2u);  // a repeated name keeps its first place and its last value
  EXPECT_EQ(can.props[0].first, "limit");
  EXPECT_EQ(can.props[0].second, Value::Int(10));
  // Prop returns a pointer, null when the name is absent, so this dereference relies on state=open
  // having been kept.
  EXPECT_EQ(*can.Prop("state"), Value::String("open"));
  EXPECT_EQ(can.Prop("missing"), nullptr);
  // An empty block and no block both leave children empty; only this flag tells `empty {}` from a
  // node such as `can`.
  EXPECT_TRUE(wrap.children[2].has_children_block);
  EXPECT_TRUE(wrap.children[2].children.empty());
  EXPECT_FALSE(can.has_children_block);
  EXPECT_EQ(doc.nodes[1].name, "trailing");
  EXPECT_EQ(doc.nodes[2].name, "other");
}

TEST(KdlParse, NodePositionsCountLinesAndCodePoints) {
  Document doc = MustParse("a\r\n  b\n/* é */ c { d }");
  ASSERT_EQ(doc.nodes.size(), 3u);
  EXPECT_EQ(doc.nodes[0].line, 1);
  EXPECT_EQ(doc.nodes[0].column, 1);
  EXPECT_EQ(doc.nodes[1].line, 2);
  EXPECT_EQ(doc.nodes[1].column, 3);
  EXPECT_EQ(doc.nodes[2].line, 3);
  EXPECT_EQ(doc.nodes[2].column, 9);
  EXPECT_EQ(doc.nodes[2].children[0].column, 13);
}

// An annotation is kept beside the value and leaves its kind alone: (u8)5 still reads as the
// integer 5, and the annotated #null is still Null. The type name may be quoted, which is how it
// can hold a space.
TEST(KdlParse, TypeAnnotations) {
  Document doc = MustParse("(published)date (u8)5 key=(\"my type\")#null");
  const Node& n = doc.nodes[0];
  EXPECT_EQ(n.type, "published");
  EXPECT_EQ(n.args[0].type(), "u8");
  EXPECT_EQ(n.args[0].as_int(), 5);
  EXPECT_EQ(n.props[0].second.type(), "my type");
  EXPECT_EQ(n.props[0].second.kind(), Value::Kind::Null);
}

// A slashdash drops the whole next element. The first one takes a node together with its children,
// and the last reaches over the newline to also-gone. On the middle line it removes one argument,
// one property and the blocks around { y }, which leaves the single real block in place and does
// not trip the rule of one children block per node.
TEST(KdlParse, SlashdashRemovesNodesEntriesAndBlocks) {
  Document doc = MustParse(
      "/- gone 1 { child }\n"
      "node /-1 2 /-a=1 b=2 /-{ x } { y } /-{ z }\n"
      "/-\n"
      "also-gone\n");
  ASSERT_EQ(doc.nodes.size(), 1u);
  const Node& n = doc.nodes[0];
  EXPECT_THAT(n.args, ElementsAre(Value::Int(2)));
  ASSERT_EQ(n.props.size(), 1u);
  EXPECT_EQ(n.props[0].first, "b");
  ASSERT_EQ(n.children.size(), 1u);
  EXPECT_EQ(n.children[0].name, "y");
}

// Covers a bare word, a quoted string with escapes, a raw string whose backslash and inner quotes
// stay as they are, a backslash that swallows the white space and newline after it (giving "ab"),
// and a multi-line string. In the last, the four spaces before the closing quotes are stripped
// from the lines, so "      second" keeps two. The newline before the closing line is not content;
// the final \n comes from the blank line.
TEST(KdlParse, StringForms) {
  Document doc = MustParse(
      "n bare \"q\\t\\u{1F600}\\s\" #\"raw \\n \"q\"\"# \"a\\   \n   b\" \"\"\"\n"
      "    first\n"
      "      second\n"
      "\n"
      "    \"\"\"\n");
  EXPECT_THAT(doc.nodes[0].args,
              ElementsAre(Value::String("bare"), Value::String("q\t\U0001F600 "),
                          Value::String("raw \\n \"q\""), Value::String("ab"),
                          Value::String("first\n  second\n")));
}

// The backslash joins the next line to the node even with a comment after it, so 2 and 3 are still
// arguments. The comment after 3 does not swallow its newline, which ends the node and makes next
// the second one.
TEST(KdlParse, LineContinuationAndComments) {
  Document doc = MustParse("node 1 \\ // more below\n  2 /* inline */ 3 // end\nnext");
  ASSERT_EQ(doc.nodes.size(), 2u);
  EXPECT_THAT(doc.nodes[0].args, ElementsAre(Value::Int(1), Value::Int(2), Value::Int(3)));
}

// The literal is cut after each byte sequence because a C++ hex escape takes as many hex digits as
// follow: "\xBFa" or "\x801" would be read as one oversized escape.
TEST(KdlParse, UnicodeSpaceAndNewlines) {
  // U+3000 separates entries; U+2028 ends a node; a leading BOM is skipped.
  Document doc = MustParse("\xEF\xBB\xBF" "a\xE3\x80\x80" "1\xE2\x80\xA8" "b");
  ASSERT_EQ(doc.nodes.size(), 2u);
  EXPECT_THAT(doc.nodes[0].args, ElementsAre(Value::Int(1)));
}

// One literal as written in a document, with the kind and the printed text expected of it.
struct KindCase {
  const char* arg;
  Value::Kind kind;
  const char* text;  // DefaultText
};
// GoogleTest finds this by argument-dependent lookup and shows the literal for a failing case.
// Without it the struct would be printed as raw bytes, which are only pointer values.
void PrintTo(const KindCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.arg)); }

class KdlValueKinds : public ::testing::TestWithParam<KindCase> {};

// The "n " prefix makes the literal the sole argument of a node, so a literal that split into two
// entries would fail the size check.
TEST_P(KdlValueKinds, KeepKindAndPrint) {
  const KindCase& c = GetParam();
  Document doc = MustParse(std::string("n ") + c.arg);
  ASSERT_EQ(doc.nodes.size(), 1u);
  ASSERT_EQ(doc.nodes[0].args.size(), 1u);
  const Value& v = doc.nodes[0].args[0];
  EXPECT_EQ(v.kind(), c.kind) << c.arg;
  EXPECT_EQ(DefaultText(v), c.text) << c.arg;
}

INSTANTIATE_TEST_SUITE_P(
    Literals, KdlValueKinds,
    ::testing::Values(KindCase{"5", Value::Kind::Int, "5"}, KindCase{"-1_000", Value::Kind::Int, "-1000"},
                      KindCase{"+0x1F", Value::Kind::Int, "31"}, KindCase{"0o17", Value::Kind::Int, "15"},
                      KindCase{"-0b1010", Value::Kind::Int, "-10"},
                      KindCase{"9223372036854775807", Value::Kind::Int, "9223372036854775807"},
                      KindCase{"-9223372036854775808", Value::Kind::Int, "-9223372036854775808"},
                      KindCase{"9223372036854775808", Value::Kind::BigInt, "9223372036854775808"},
                      KindCase{"-0x1_0000_0000_0000_0000", Value::Kind::BigInt, "-18446744073709551616"},
                      KindCase{"1.5", Value::Kind::Float, "1.5"}, KindCase{"2.0", Value::Kind::Float, "2"},
                      KindCase{"1e6", Value::Kind::Float, "1e+06"}, KindCase{"1.25e-5", Value::Kind::Float, "1.25e-05"},
                      KindCase{"1e400", Value::Kind::BigFloat, "1e400"},
                      KindCase{"1.0e-4_00", Value::Kind::BigFloat, "1.0e-400"},
                      KindCase{"#inf", Value::Kind::Float, "+Inf"}, KindCase{"#-inf", Value::Kind::Float, "-Inf"},
                      KindCase{"#nan", Value::Kind::Float, "NaN"}, KindCase{"#true", Value::Kind::Bool, "true"},
                      KindCase{"#false", Value::Kind::Bool, "false"}, KindCase{"#null", Value::Kind::Null, "<nil>"},
                      KindCase{"closed", Value::Kind::String, "closed"},
                      KindCase{"prefix*", Value::Kind::String, "prefix*"},
                      KindCase{"\"7\"", Value::Kind::String, "7"}));

// The error is the complete message, position included, so rewording a message in the parser means
// changing its row.
struct ErrorCase {
  const char* input;
  const char* error;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.input)); }

class KdlV2Errors : public ::testing::TestWithParam<ErrorCase> {};

// ParseV2 is used because Parse would accept some of these inputs as KDL 1, bare true among them.
// No file name is passed, so messages carry the default <input>.
TEST_P(KdlV2Errors, PointAtTheOffendingCharacter) {
  EXPECT_EQ(ErrorOf(ParseV2(GetParam().input)), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, KdlV2Errors,
    ::testing::Values(
        ErrorCase{"node \"abc", "parse error at <input>:1:6: unclosed string: missing closing '\"'"},
        ErrorCase{"a\nnode }", "parse error at <input>:2:6: unexpected '}' with no open children block"},
        ErrorCase{"a {\n  b {\n", "parse error at <input>:2:5: unclosed children block: '{' has no matching '}'"},
        ErrorCase{"n \"x\\q\"", "parse error at <input>:1:5: invalid escape '\\q'"},
        ErrorCase{"n \"é\" \xFF", "parse error at <input>:1:7: invalid UTF-8 (byte 0xFF)"},
        ErrorCase{"n \"\xC0\x80\"", "parse error at <input>:1:4: invalid UTF-8 (byte 0xC0)"},
        ErrorCase{"n \"\xED\xA0\x80\"", "parse error at <input>:1:4: invalid UTF-8 (byte 0xED)"},
        ErrorCase{"n a\x01", "parse error at <input>:1:4: character U+0001 is not allowed in a KDL document "
                             "(write it as a \\u{...} escape in a quoted string)"},
        ErrorCase{"n true", "parse error at <input>:1:3: bare 'true' is not allowed: write #true for the keyword "
                            "or \"true\" for the string"},
        ErrorCase{"n 1abc", "parse error at <input>:1:3: invalid number '1abc'; quote it if it is meant as a string"},
        ErrorCase{"n 0x", "parse error at <input>:1:3: invalid hexadecimal number '0x'; quote it if it is meant as a string"},
        ErrorCase{"n .5", "parse error at <input>:1:3: invalid number '.5'; quote it if it is meant as a string"},
        ErrorCase{"n #yes", "parse error at <input>:1:3: unknown keyword '#yes'; the keywords are #true, #false, "
                            "#null, #inf, #-inf and #nan"},
        ErrorCase{"n a=", "parse error at <input>:1:5: expected a value"},
        ErrorCase{"n a=/-1", "parse error at <input>:1:5: slashdash '/-' cannot comment out only a value or its type"},
        ErrorCase{"n /-", "parse error at <input>:1:3: slashdash '/-' must be followed by an argument, property or "
                          "children block"},
        ErrorCase{"n\"x\"", "parse error at <input>:1:2: expected white space before '\"'"},
        ErrorCase{"n {} 1", "parse error at <input>:1:6: unexpected '1' after a children block: end the node with a "
                            "newline or ';'"},
        ErrorCase{"n {} {}", "parse error at <input>:1:6: a node has at most one children block"},
        ErrorCase{"5", "parse error at <input>:1:1: a node name must be a string; quote it"},
        ErrorCase{"n (t)k=1", "parse error at <input>:1:3: a property name cannot have a type annotation"},
        ErrorCase{"n (t", "parse error at <input>:1:3: unclosed type annotation: '(' has no matching ')'"},
        ErrorCase{"n /* never closed", "parse error at <input>:1:3: unclosed comment: '/*' has no matching '*/'"},
        ErrorCase{"n \\ x", "parse error at <input>:1:3: line continuation '\\' must be followed by a newline"},
        ErrorCase{"n \"\"\"x\"\"\"", "parse error at <input>:1:6: a multi-line string must start with a newline "
                                     "right after the opening \"\"\""},
        ErrorCase{"n \"\"\"\n  a\n b\n  \"\"\"", "parse error at <input>:3:1: multi-line string line must start "
                                                  "with the same white space as the closing \"\"\" line"},
        ErrorCase{"n \"\"\"\n  a\"\"\"", "parse error at <input>:2:4: the closing \"\"\" of a multi-line string "
                                         "must be alone on its line, after white space only"},
        ErrorCase{"n #\"abc\"", "parse error at <input>:1:3: unclosed raw string: missing closing \"#"},
        ErrorCase{"n \"a\nb\"", "parse error at <input>:1:5: newline in a single-line string: close it with '\"', "
                                "use \\n, or use a \"\"\" multi-line string"},
        ErrorCase{"n \"\\u{D800}\"", "parse error at <input>:1:4: invalid unicode escape: not a Unicode scalar value"}));

// Bare true and null are errors in KDL 2 but keywords in KDL 1, as r#"..."# is a raw string there
// and \/ an escape for a slash. The whole document is read by the older grammar, so key=false is a
// Bool too.
TEST(KdlParse, FallsBackToKdl1) {
  Document doc = MustParse("node true null r#\"raw \"x\"\"# \"a\\/b\" key=false");
  const Node& n = doc.nodes[0];
  EXPECT_THAT(n.args, ElementsAre(Value::Bool(true), Value::Null(), Value::String("raw \"x\""), Value::String("a/b")));
  EXPECT_EQ(*n.Prop("key"), Value::Bool(false));
}

// The error of the KDL 2 attempt is the one returned. The second check also shows that the name
// given to Parse replaces <input> in the message.
TEST(KdlParse, KeepsTheKdl2ErrorWhenBothGrammarsFail) {
  EXPECT_EQ(ErrorOf(Parse("node {")), ErrorOf(ParseV2("node {")));
  EXPECT_EQ(ErrorOf(Parse("a }", "policy.kdl")),
            "parse error at policy.kdl:1:3: unexpected '}' with no open children block");
}

// Each input is legal in just one of the grammars, which shows that ParseV1 and ParseV2 do not
// fall back to each other as Parse does.
TEST(KdlParse, EachGrammarAlone) {
  EXPECT_FALSE(ParseV1("node #true").has_value());
  EXPECT_FALSE(ParseV1("node bare").has_value());
  EXPECT_FALSE(ParseV2("node r\"raw\"").has_value());
  EXPECT_TRUE(ParseV1("node r\"raw\"").has_value());
  EXPECT_TRUE(ParseV2("node #true").has_value());
}

TEST(KdlParse, BoundsNestingDepth) {
  std::string ok, deep;
  for (int i = 0; i < kMaxNestingDepth; ++i) ok += "a {";
  // Exactly kMaxNestingDepth blocks, all closed, must still parse; the limit is inclusive.
  EXPECT_TRUE(ParseV2(ok + std::string(kMaxNestingDepth, '}')).has_value());
  for (int i = 0; i < 100000; ++i) deep += "a {";
  // None of these blocks is closed, so seeing the depth message rather than the unclosed-block one
  // shows that parsing stopped at the limit. The text spells out 128 and is not built from
  // kMaxNestingDepth.
  EXPECT_THAT(ErrorOf(Parse(deep)), HasSubstr("children blocks nested deeper than 128 levels"));
  // Comments nest too, but cost no stack.
  std::string comments;
  for (int i = 0; i < 100000; ++i) comments += "/*";
  EXPECT_THAT(ErrorOf(Parse(comments)), HasSubstr("unclosed comment"));
  // Appends to the unclosed string, so the 100000 openings now have as many closings and the node
  // after them is reached.
  for (int i = 0; i < 100000; ++i) comments += "*/";
  EXPECT_TRUE(Parse(comments + "n").has_value());
}

// A document without nodes is a success, not an error. "/- n" belongs here because its one node is
// commented out.
TEST(KdlParse, EmptyAndCommentOnlyDocuments) {
  for (const char* text : {"", "\n", "// only\n", "/* x */", "/- n", "\xEF\xBB\xBF"}) {
    auto doc = Parse(text);
    ASSERT_TRUE(doc.has_value()) << text << ": " << doc.error().Text();
    EXPECT_TRUE(doc->nodes.empty()) << text;
  }
}

}  // namespace
}  // namespace ostrel::kdl
