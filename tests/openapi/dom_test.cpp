// The description loader's own JSON tree: it must agree with the shared
// decoder on valid text and refuse what is not JSON.
#include <gtest/gtest.h>

#include "json/parse.h"
#include "openapi/dom.h"

namespace ostrel::openapi {
namespace {

TEST(DomParse, AgreesWithTheSharedDecoder) {
  const char* docs[] = {
      "null", " true ", "false", "0", "-0.5e+3", "1E2", "123456789012", "\"\"",
      R"("esc \" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 \u0000")", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"",
      "[]", "{}", "[1,[2,[3]],{\"a\":[]}]", R"({"b":1,"a":2,"b":3})", "\t\r\n{ \"k\" : [ null , 1 ] }\n",
      "1e-400",
  };
  for (const char* doc : docs) {
    // The shared decoder sets the expectation and is asserted first, so a document it refuses is
    // reported as bad test data, not as a disagreement. The number 1e-400 is too small for a
    // double yet has to be accepted, while 1e400 is among the refused texts further down.
    auto want = json::Parse(doc);
    ASSERT_TRUE(want) << doc;
    auto got = dom::Parse(doc);
    ASSERT_TRUE(got) << doc << ": " << got.error().Text();
    EXPECT_EQ(dom::ToValue(got->root()), *want) << doc;
    // And back: the tree built from a value reads the same.
    dom::Tree again = dom::FromValue(*want);
    EXPECT_EQ(dom::ToValue(again.root()), *want) << doc;
  }
}

// The text has five members but three distinct keys. The first place goes to "a" although "b" is
// written first, so members() is not in text order. Of the three values for "a" only the last,
// {"y":3}, has a "y", which is how the Find chain proves that it won.
TEST(DomParse, DuplicateKeysKeepTheLastValue) {
  auto got = dom::Parse(R"({"b":0,"a":1,"c":[],"a":{"x":2},"a":{"y":3}})");
  ASSERT_TRUE(got);
  const dom::Node& root = got->root();
  ASSERT_EQ(root.members().size(), 3u);
  EXPECT_EQ(root.members()[0].key, "a");
  ASSERT_NE(root.Find("a"), nullptr);
  EXPECT_NE(root.Find("a")->Find("y"), nullptr);
  EXPECT_TRUE(root.Find("c")->is_array());
  EXPECT_EQ(root.Find("z"), nullptr);
  EXPECT_EQ(root.Find("b")->Find("x"), nullptr);  // not an object
}

// Nodes and string views handed out earlier must stay usable after the tree is moved, so addresses
// are compared, not contents: equal text at a new address would still leave the old view dangling.
TEST(DomParse, TreesKeepTheirAddressesWhenMoved) {
  auto got = dom::Parse(R"({"k":{"deep":["text"]}})");
  ASSERT_TRUE(got);
  const dom::Node* deep = got->root().Find("k")->Find("deep");
  std::string_view text = deep->items()[0].as_string();
  dom::Tree moved = std::move(*got);
  EXPECT_EQ(moved.root().Find("k")->Find("deep"), deep);
  EXPECT_EQ(moved.root().Find("k")->Find("deep")->items()[0].as_string().data(), text.data());
}

// Peeking walks an object's text without reading it whole; it must find what
// Find finds, before the object is read and after.
TEST(DomParse, PeekFindsWhatFindFinds) {
  const char* doc = R"({"b":{"x":[1,{"y":"z"}]},"a\u0041":"escaped key","a":1,"c":"t\"ext","a":[true,null],"d":-2.5e1})";
  auto reference = dom::Parse(doc);
  ASSERT_TRUE(reference);
  const dom::Node& whole = reference->root();
  for (bool readFirst : {false, true}) {
    for (std::string_view key : {"a", "aA", "b", "c", "d", "missing", ""}) {
      auto got = dom::Parse(doc);  // afresh, so that each peek walks the text
      ASSERT_TRUE(got);
      if (readFirst) (void)got->root().members();
      auto peeked = got->root().Peek(key);
      const dom::Node* found = whole.Find(key);
      ASSERT_EQ(peeked.has_value(), found != nullptr) << key;
      if (found != nullptr) EXPECT_EQ(dom::ToValue(*peeked), dom::ToValue(*found)) << key;
    }
    auto got = dom::Parse(doc);
    ASSERT_TRUE(got);
    if (readFirst) (void)got->root().members();
    constexpr std::string_view kKeys[] = {"d", "missing", "a"};
    std::optional<dom::Node> some[3];
    // Results line up with the requested keys, not with the text: some[0] is "d" though it is the
    // last member, and some[1] stays empty for the missing key.
    got->root().Peek(kKeys, some);
    EXPECT_EQ(dom::ToValue(*some[0]), dom::ToValue(*whole.Find("d")));
    EXPECT_FALSE(some[1]);
    EXPECT_EQ(dom::ToValue(*some[2]), dom::ToValue(*whole.Find("a")));
  }
  auto list = dom::Parse("[1]");
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->root().Peek("a"));
}

TEST(DomParse, RefusesWhatIsNotJson) {
  // The byte strings cover different faults in UTF-8: a byte that can't start a character, an
  // overlong form, an encoded surrogate, a code point past U+10FFFF and a sequence cut short.
  const std::string bad[] = {
      "", "   ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "1.", ".5", "-", "+1", "1e", "tru", "nul",
      "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      std::string("\"ctrl \x01\""), "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
      "\"\xe2\x82\"", "[1] 2", "{} {}", "NaN", "[1 2]", "'single'", "1e400", "-1e400",
  };
  for (const auto& doc : bad) {
    EXPECT_FALSE(dom::Parse(doc)) << doc;
  }
}

TEST(DomParse, NestingIsBounded) {
  std::string ok = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(dom::Parse(ok));
  // One bracket more than the limit must fail. The inputs follow json::kMaxDepth but the expected
  // message spells out byte 512, so a new limit needs a new text here as well.
  std::string deep = std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']');
  auto got = dom::Parse(deep);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "syntax error at byte 512: nesting too deep");
}

}  // namespace
}  // namespace ostrel::openapi
