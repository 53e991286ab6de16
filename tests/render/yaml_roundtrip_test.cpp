// Every YAML output must read back, with an independent reader, as the same
// data. Plain scalars are resolved with the YAML 1.2 core schema and must also
// stay text under the YAML 1.1 rules other readers still apply.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "json/encode.h"
#include "json/parse.h"
#include "render/yaml.h"
#include "render/yaml_read_back.h"

namespace ostrel::json {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of Value.
// It makes a failed comparison show JSON; a value that Encode refuses gets the placeholder.
void PrintTo(const Value& value, std::ostream* os) {
  auto text = Encode(value);
  *os << (text ? *text : "<not encodable>");
}
}  // namespace ostrel::json

namespace ostrel::render {
namespace {

using yamlcheck::ReadYaml;
using yamlcheck::ReadYamlStream;

// The two checks catch different faults. A text written as a bare yes reads back equal under the
// core schema, and only the problem shows it. A text written as a bare 123 raises no problem, and
// only the comparison shows that it became a number.
void ExpectRoundTrip(const json::Value& value) {
  std::string yaml = RenderYaml(value);
  auto back = ReadYaml(yaml);
  EXPECT_EQ(back.problem, "") << yaml;
  EXPECT_EQ(back.value, value) << yaml;
}

// Each entry is one JSON text, parsed by the tests that use it. The stream test takes only the
// entries whose root is a list, so a case added as a list is covered twice.
const char* const kCorpus[] = {
    "null", "true", "false", "0", "-0", "1", "-17", "0.5", "1234567", "1e21", "1e-7", "1.7976931348623157e308",
    "5e-324", "123456789.125", R"("")", R"("plain")", R"("<x> & y")", "[]", "{}", "[[]]", "[{}]", R"({"a": []})",
    R"({"a": {}})", "[[[]], {}]",
    // Text that reads as another type somewhere.
    R"(["true", "False", "yes", "NO", "on", "Off", "y", "n", "~", "null", "NULL", "", "123", "-1", "+1", "0.5",
       ".5", "5.", "1e3", "1E-3", "0x1f", "0o17", "0b11", "0777", "1_000", "1:30", "1:30:00.5", "1.2.3",
       ".inf", "-.inf", "+.INF", ".nan", "=", "<<", "2001-12-14", "2001-12-14t21:59:43.10-05:00",
       "2001-12-14 21:59:43.10 -5", "1e", "0x", "Infinity", "NaN", "-", "--", "---", "...", "- a", "?", "? a",
       ":", ": a", "a:", "a: b", "a:b", "#", "a #b", "a#b", "[a]", "{a}", "a, b", "*a", "&a", "!a", "!!str",
       "|", ">", "'a'", "\"a\"", "%a", "@a", "`a", " lead", "trail ", "\tt", "t\t", "a\tb", "'", "\"", "\\"])",
    // Keys that need quotes.
    R"({"true": 1, "1": 2, "1.5": 3, "null": 4, "": 5, "a: b": 6, "- x": 7, "#k": 8, " k": 9, "k\nl": 10,
       "yes": 11, "2001-12-14": 12, "\"q\"": 13, "a:b": 14, "?": 15, "<<": 16, "[k]": 17})",
    // Multi-line text in every chomping case and the unsafe ones.
    R"(["a\nb", "a\nb\n", "a\nb\n\n", "a\n\n\nb", "\na", "\n\na\n", "a\n\tb", "a\n  b\n", "  a\nb", "a \nb",
       "a\nb ", "a\r\nb\r\n", "\n", "\n\n", " \n", "a\n\n", "- a\n- b", "key: value\n# comment\n", "---\n...\n",
       "a\u2028b\nc", "a\u0085b\nc", "\"quoted\"\nnext", "|\n>", "日本語\n한국어\n"])",
    R"({"body": "line 1\nline 2\n", "next": {"deep": "x\ny"}, "list": ["p\nq", {"r": "s\nt\n\n"}]})",
    // Unicode and escapes.
    R"(["é", "日本語", "😀", "e\u0301", "\u0000", "\u0007", "\u001b[31m", "\u007f", "\u0085", "\u00a0a",
       "\u2028", "\u2029", "\ufeff", "\uffff", "a\u200bb", "\"\\\/\b\f\n\r\t"])",
    R"({"日本": {"キー": "値"}, "é": 1, "😀": [1, 2]})",
    // Key ordering with digits.
    R"({"item10": 1, "item2": 2, "item1": 3, "a01": 4, "a1": 5, "10": 6, "9": 7, "x": {"b2": [], "b10": {}}})",
    // Lists of lists and maps, nested.
    R"([[1, [2, [3, [4]]]], [{"a": [{"b": [[], {}]}]}], [[{"c": 1}, {"d": [null]}]]])",
};

TEST(YamlRoundTrip, Corpus) {
  for (const char* text : kCorpus) {
    auto value = json::Parse(text);
    // Has to be an ASSERT, because the next line dereferences the value.
    ASSERT_TRUE(value.has_value()) << text;
    ExpectRoundTrip(*value);
  }
}

TEST(YamlRoundTrip, EveryControlAndSpecialCharacterInValuesAndKeys) {
  json::Object object;
  json::Array list;
  // Runs through the code points U+0000 to U+00FF, each placed between x and y so that it is
  // neither the first nor the last character.
  for (int c = 0; c < 0x100; ++c) {
    std::string s = "x";
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      // Two-byte UTF-8 for code points from 0x80 up. For 0x85 the lead byte is 0xC0 | 2 = 0xC2 and
      // the second is 0x80 | 5 = 0x85.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    s += "y";
    list.push_back(json::Value(s));
    // Drops the x, so the special character now opens the text, where YAML treats indicators such
    // as # or - differently.
    list.push_back(json::Value(s.substr(1)));
    // The line break puts the same character into multi-line text, which has rules of its own for
    // what it can hold.
    list.push_back(json::Value(s + "\nz"));
    // The character makes each key distinct, so no member replaces another and the value c tells
    // which key went wrong.
    object.Set(s, json::Value(c));
  }
  ExpectRoundTrip(json::Value(std::move(list)));
  ExpectRoundTrip(json::Value(std::move(object)));
}

// Wraps a two-line leaf in 100 levels, a list for even i and a map for odd i, so the outermost
// level is the map with k99. The leaf's second line has to keep its indentation at the full depth.
TEST(YamlRoundTrip, DeepNesting) {
  json::Value deep("leaf\nwith lines");
  for (int i = 0; i < 100; ++i) {
    if (i % 2 == 0) {
      // The new list is built completely from the old value before the assignment replaces it.
      deep = json::Value(json::Array{json::Value(i), std::move(deep)});
    } else {
      json::Object o;
      o.Set("k" + std::to_string(i), std::move(deep));
      // A sibling beside the nested value checks that the reader returns to the right level when
      // the deep part ends.
      o.Set("z", json::Value("z"));
      deep = json::Value(std::move(o));
    }
  }
  ExpectRoundTrip(deep);
}

// YAML limits a key written in the short form, without a question mark, to 1024 characters. All
// three keys are longer, and they lead to a scalar, a list and a map.
TEST(YamlRoundTrip, LongKeys) {
  json::Object object;
  object.Set(std::string(2000, 'k'), json::Value(1));
  // The colon and space inside the key also demand quoting, so length and quoting are tested
  // together.
  object.Set(std::string(1500, 'q') + ": x", json::Value(json::Array{json::Value("a"), json::Value("b\nc")}));
  json::Object inner;
  inner.Set("a", json::Value(1));
  object.Set(std::string(1100, 'm'), json::Value(std::move(inner)));
  ExpectRoundTrip(json::Value(std::move(object)));
}

// JSON text cannot spell these numbers, so the value is built directly. SameValue replaces the
// plain comparison used by ExpectRoundTrip, under which NaN would not equal itself.
TEST(YamlRoundTrip, NonFiniteNumbers) {
  json::Value value(json::Array{json::Value(INFINITY), json::Value(-INFINITY), json::Value(std::nan(""))});
  auto back = ReadYaml(RenderYaml(value));
  EXPECT_EQ(back.problem, "");
  EXPECT_TRUE(yamlcheck::SameValue(back.value, value)) << RenderYaml(value);
}

// Random values built from pieces that stress the quoting rules: indicator
// characters, blanks, line breaks, type-like words and non-ASCII text.
class RandomValues {
 public:
  // The seed fixes the sequence of draws, and mt19937 yields the same numbers on every platform.
  explicit RandomValues(unsigned seed) : rng_(seed) {}

  // Depth limits the recursion: at 0 only cases 0 to 4 can be drawn, which are the scalars, and
  // above it 5 and 6 add lists and maps. Text has two cases so that it comes up twice as often as
  // any other kind.
  json::Value Next(int depth) {
    switch (Pick(depth > 0 ? 7 : 5)) {
      case 0: return json::Value();
      case 1: return json::Value(Pick(2) == 0);
      case 2: return json::Value(Number());
      case 3:
      case 4: return json::Value(Text());
      case 5: {
        json::Array list;
        // Pick is called once, in the initializer, so a list gets 0 to 3 elements.
        for (int i = Pick(4); i > 0; --i) list.push_back(Next(depth - 1));
        return json::Value(std::move(list));
      }
      default: {
        json::Object object;
        for (int i = Pick(4); i > 0; --i) object.Set(Text(), Next(depth - 1));
        return json::Value(std::move(object));
      }
    }
  }

 private:
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  double Number() {
    static const double kNumbers[] = {0, -0.0, 1, -1, 0.5, 1e-5, 123456, 1234567, 1e21, 1e-7, 3.141592653589793,
                                      9007199254740993.0, -2.5e-300, 1.7976931348623157e308};
    return kNumbers[Pick(std::size(kNumbers))];
  }

  // Joins 0 to 5 pieces, so traps also arise across the joints: "0x" and "1" make a hexadecimal
  // number, "-" and ".inf" an infinity. No pieces gives the empty text.
  std::string Text() {
    static const char* kPieces[] = {"a",   "Z",    "0",      "1",      "9",    ".",    "-",     "+",      "e",
                                    "x",   "_",    ":",      ": ",     "#",    " #",   " ",     "\t",     "\n",
                                    "\r",  "'",    "\"",     "\\",     "?",    "!",    "&",     "*",      "|",
                                    ">",   "%",    "@",      "`",      "[",    "]",    "{",     "}",      ",",
                                    "~",   "=",    "<<",     "yes",    "No",   "on",   "null",  "true",   ".inf",
                                    ".nan", "0x",  "0o",     "---",    "...",  "é",    "日本",  "😀",     "\u2028",
                                    "\u0085", "\u00a0", "\x01", "\x1b", "\x7f", "\ufeff", "2001-12-14"};
    std::string text;
    for (int i = Pick(6); i > 0; --i) text += kPieces[Pick(std::size(kPieces))];
    return text;
  }

  std::mt19937 rng_;
};

TEST(YamlRoundTrip, RandomValues) {
  RandomValues values(20261215);
  // One generator serves the whole loop, so each value depends on the draws before it, and
  // changing a table or a Pick call changes the values that follow.
  for (int i = 0; i < 3000; ++i) ExpectRoundTrip(values.Next(4));
}

TEST(YamlRoundTrip, StreamDocumentsAreTheElements) {
  for (const char* text : kCorpus) {
    auto value = json::Parse(text);
    ASSERT_TRUE(value.has_value());
    // A stream reads back as a list of its documents, so only a list can be compared with it. For
    // the entry [] the reader must find no document at all.
    if (!value->is_array()) continue;
    std::string yaml = RenderYamlStream(*value);
    auto back = ReadYamlStream(yaml);
    EXPECT_EQ(back.problem, "") << yaml;
    EXPECT_EQ(back.value, *value) << yaml;
  }
}

}  // namespace
}  // namespace ostrel::render
