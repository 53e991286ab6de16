// Every YAML output must read back, with an independent reader, as the same
// data. Plain scalars are resolved with the YAML 1.2 core schema and must also
// stay text under the YAML 1.1 rules other readers still apply.
// libstdc++'s <regex> trips a false -Wmaybe-uninitialized under g++ 12.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>

#include "json/encode.h"
#include "json/parse.h"
#include "render/yaml.h"

namespace ostrel::json {
void PrintTo(const Value& value, std::ostream* os) {
  auto text = Encode(value);
  *os << (text ? *text : "<not encodable>");
}
}  // namespace ostrel::json

namespace ostrel::render {
namespace {

const std::regex kCoreNull("null|Null|NULL|~|");
const std::regex kCoreBool("true|True|TRUE|false|False|FALSE");
const std::regex kCoreInt("[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+");
const std::regex kCoreFloat(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
const std::regex kCoreSpecial(R"([-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
// The YAML 1.1 type repository's expressions for the implicit types.
const std::regex kOldBool("y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
const std::regex kOldInt(
    "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+");
const std::regex kOldFloat(
    R"([-+]?([0-9][0-9_]*)?\.[0-9.]*([eE][-+][0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
const std::regex kOldTimestamp(
    R"([0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?(([Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](\.[0-9]*)?(([ \t]*)Z|[-+][0-9][0-9]?(:[0-9][0-9])?)?)?)");
const std::regex kOldOther("=|<<|~|null|Null|NULL|");

bool IsOldNonText(const std::string& s) {
  return std::regex_match(s, kOldBool) || std::regex_match(s, kOldInt) || std::regex_match(s, kOldFloat) ||
         std::regex_match(s, kOldTimestamp) || std::regex_match(s, kOldOther);
}

json::Value PlainScalar(const std::string& s) {
  EXPECT_FALSE(IsOldNonText(s) && !std::regex_match(s, kCoreBool) && !std::regex_match(s, kCoreInt) &&
               !std::regex_match(s, kCoreFloat) && !std::regex_match(s, kCoreSpecial) && !std::regex_match(s, kCoreNull))
      << "plain scalar a YAML 1.1 reader takes for another type: " << s;
  if (std::regex_match(s, kCoreNull)) return json::Value();
  if (std::regex_match(s, kCoreBool)) return json::Value(s[0] == 't' || s[0] == 'T');
  if (std::regex_match(s, kCoreSpecial)) {
    if (s.find_first_of("nN") != std::string::npos && s.find_first_of("iI") == std::string::npos) {
      return json::Value(std::nan(""));
    }
    return json::Value(s[0] == '-' ? -INFINITY : INFINITY);
  }
  if (std::regex_match(s, kCoreInt) || std::regex_match(s, kCoreFloat)) return json::Value(std::strtod(s.c_str(), nullptr));
  return json::Value(s);
}

json::Value FromYaml(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Null: return json::Value();
    case YAML::NodeType::Scalar:
      if (node.Tag() == "!") return json::Value(node.Scalar());
      return PlainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
      json::Array out;
      for (const auto& element : node) out.push_back(FromYaml(element));
      return json::Value(std::move(out));
    }
    case YAML::NodeType::Map: {
      json::Object out;
      for (const auto& member : node) {
        json::Value key = member.first.Tag() == "!" ? json::Value(member.first.Scalar()) : PlainScalar(member.first.Scalar());
        EXPECT_TRUE(key.is_string()) << "key reads back as another type: " << member.first.Scalar();
        if (!key.is_string()) continue;
        EXPECT_EQ(out.Find(key.as_string()), nullptr) << "duplicate key " << key.as_string();
        out.Set(key.as_string(), FromYaml(member.second));
      }
      return json::Value(std::move(out));
    }
    case YAML::NodeType::Undefined: break;
  }
  ADD_FAILURE() << "undefined node";
  return json::Value();
}

void ExpectRoundTrip(const json::Value& value) {
  std::string yaml = RenderYaml(value);
  try {
    EXPECT_EQ(FromYaml(YAML::Load(yaml)), value) << yaml;
  } catch (const YAML::Exception& e) {
    ADD_FAILURE() << e.what() << "\n" << yaml;
  }
}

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
    ASSERT_TRUE(value.has_value()) << text;
    ExpectRoundTrip(*value);
  }
}

TEST(YamlRoundTrip, EveryControlAndSpecialCharacterInValuesAndKeys) {
  json::Object object;
  json::Array list;
  for (int c = 0; c < 0x100; ++c) {
    std::string s = "x";
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    s += "y";
    list.push_back(json::Value(s));
    list.push_back(json::Value(s.substr(1)));
    list.push_back(json::Value(s + "\nz"));
    object.Set(s, json::Value(c));
  }
  ExpectRoundTrip(json::Value(std::move(list)));
  ExpectRoundTrip(json::Value(std::move(object)));
}

TEST(YamlRoundTrip, DeepNesting) {
  json::Value deep("leaf\nwith lines");
  for (int i = 0; i < 100; ++i) {
    if (i % 2 == 0) {
      deep = json::Value(json::Array{json::Value(i), std::move(deep)});
    } else {
      json::Object o;
      o.Set("k" + std::to_string(i), std::move(deep));
      o.Set("z", json::Value("z"));
      deep = json::Value(std::move(o));
    }
  }
  ExpectRoundTrip(deep);
}

TEST(YamlRoundTrip, LongKeys) {
  json::Object object;
  object.Set(std::string(2000, 'k'), json::Value(1));
  object.Set(std::string(1500, 'q') + ": x", json::Value(json::Array{json::Value("a"), json::Value("b\nc")}));
  json::Object inner;
  inner.Set("a", json::Value(1));
  object.Set(std::string(1100, 'm'), json::Value(std::move(inner)));
  ExpectRoundTrip(json::Value(std::move(object)));
}

TEST(YamlRoundTrip, NonFiniteNumbers) {
  std::string yaml = RenderYaml(json::Value(json::Array{json::Value(INFINITY), json::Value(-INFINITY)}));
  EXPECT_EQ(FromYaml(YAML::Load(yaml)), json::Value(json::Array{json::Value(INFINITY), json::Value(-INFINITY)}));
  json::Value nan = FromYaml(YAML::Load(RenderYaml(json::Value(std::nan("")))));
  ASSERT_TRUE(nan.is_number());
  EXPECT_TRUE(std::isnan(nan.as_number()));
}

// Random values built from pieces that stress the quoting rules: indicator
// characters, blanks, line breaks, type-like words and non-ASCII text.
class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : rng_(seed) {}

  json::Value Next(int depth) {
    switch (Pick(depth > 0 ? 7 : 5)) {
      case 0: return json::Value();
      case 1: return json::Value(Pick(2) == 0);
      case 2: return json::Value(Number());
      case 3:
      case 4: return json::Value(Text());
      case 5: {
        json::Array list;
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
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  double Number() {
    static const double kNumbers[] = {0, -0.0, 1, -1, 0.5, 1e-5, 123456, 1234567, 1e21, 1e-7, 3.141592653589793,
                                      9007199254740993.0, -2.5e-300, 1.7976931348623157e308};
    return kNumbers[Pick(std::size(kNumbers))];
  }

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
  for (int i = 0; i < 3000; ++i) ExpectRoundTrip(values.Next(4));
}

TEST(YamlRoundTrip, StreamDocumentsAreTheElements) {
  for (const char* text : kCorpus) {
    auto value = json::Parse(text);
    ASSERT_TRUE(value.has_value());
    if (!value->is_array()) continue;
    std::vector<YAML::Node> docs;
    try {
      docs = YAML::LoadAll(RenderYamlStream(*value));
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << e.what() << "\n" << RenderYamlStream(*value);
      continue;
    }
    ASSERT_EQ(docs.size(), value->as_array().size()) << text;
    for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(FromYaml(docs[i]), value->as_array()[i]) << text;
  }
}

}  // namespace
}  // namespace ostrel::render
