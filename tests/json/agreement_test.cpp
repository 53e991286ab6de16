// The text decoder has a fast reader of its own in front of the general one
// that also reads streams; on every text the two must give the same value, or
// the same failure with the same message.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::json {
namespace {

std::string Outcome(const Result<Value>& r) {
  if (!r) return "error: " + r.error().Text();
  // Equality of values ignores how a number was held; the encoding shows it.
  auto text = Encode(*r);
  return text ? *text : "unencodable";
}

void ExpectAgreement(const std::string& text) {
  std::istringstream stream(text);
  EXPECT_EQ(Outcome(Parse(text)), Outcome(Parse(stream))) << "text: " << text;
}

const std::vector<std::string>& Seeds() {
  static const std::vector<std::string> seeds = {
      "null", " true ", "false", "0", "-0", "-0.0", "0.5", "-0.5e+3", "1E2", "1e-400", "2.5E-3",
      "123456789012", "9007199254740993", "-9007199254740995", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
      "123456789012345678901234567890", std::string(320, '9'), "1e308", "1.7976931348623157e308", "1e309",
      "-1e400", "4.9e-324", "\"\"", R"("esc \" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 \u0000")",
      "\"caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac\"", "[]", "{}", "[1,[2,[3]],{\"a\":[]}]",
      R"({"b":1,"a":2,"b":3})", "\t\r\n{ \"k\" : [ null , 1 ] }\n", "\xEF\xBB\xBF{\"bom\":1}", "\xEF\xBB[1]",
      R"({"id":7,"title":"a long enough title to leave the small-string buffer","labels":[{"name":"bug"}],)"
      R"("user":{"login":"x","id":-12},"ratio":0.25,"closed":false,"milestone":null})",
      "", "   ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "1.", ".5", "-", "+1", "1e", "tru",
      "nul", "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      "\"ctrl \x01\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"",
      "[1] 2", "{} {}", "NaN", "[1 2]", "'single'", "[\"a\"\x00]", std::string("\"nul \0 inside\"", 15),
      std::string(512, '[') + std::string(512, ']'), std::string(513, '[') + std::string(513, ']'),
  };
  return seeds;
}

TEST(JsonDecoders, AgreeOnEverySeed) {
  for (const auto& text : Seeds()) ExpectAgreement(text);
}

// Single-byte edits of valid and invalid texts reach the corners of both
// readers: every kind of token cut short, turned into another or followed by
// something unexpected.
TEST(JsonDecoders, AgreeOnEditedTexts) {
  std::mt19937 random(12345);
  const std::string alphabet = "{}[]\":,\\/ \t\n0123456789.-+eEtrufalsn\xc3\xa9\x80\xff\xed\xf0u";
  for (const auto& seed : Seeds()) {
    if (seed.empty() || seed.size() > 400) continue;
    for (int round = 0; round < 150; ++round) {
      std::string text = seed;
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        size_t at = random() % (text.size() + 1);
        char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
          case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
          case 1: if (at < text.size()) text.erase(at, 1); break;
          default: if (at < text.size()) text[at] = c; break;
        }
      }
      ExpectAgreement(text);
    }
  }
}

// Handing a list over one element at a time gives the elements Parse gives,
// in order; anything else is refused.
TEST(JsonElements, AreTheElementsOfTheList) {
  for (const auto& text : Seeds()) {
    Array elements;
    bool whole = ParseElements(text, [&](Value&& v) {
      elements.push_back(std::move(v));
      return true;
    });
    auto parsed = Parse(text);
    if (whole) {
      ASSERT_TRUE(parsed) << text;
      ASSERT_TRUE(parsed->is_array()) << text;
      EXPECT_EQ(Outcome(Value(std::move(elements))), Outcome(parsed)) << text;
    } else {
      EXPECT_TRUE(!parsed || !parsed->is_array()) << text;
    }
  }
  int seen = 0;
  EXPECT_FALSE(ParseElements("[1, [2], {\"a\": 3}, 4]", [&](Value&&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace ostrel::json
