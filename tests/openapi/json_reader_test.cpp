// The description loader's own JSON reader: it must agree with the shared
// decoder on valid text and refuse what is not JSON.
#include <gtest/gtest.h>

#include "json/parse.h"
#include "openapi/json_reader.h"

namespace ostrel::openapi {
namespace {

TEST(ReadJson, AgreesWithTheSharedDecoder) {
  const char* docs[] = {
      "null", " true ", "false", "0", "-0.5e+3", "1E2", "123456789012", "\"\"",
      R"("esc \" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 \u0000")", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"",
      "[]", "{}", "[1,[2,[3]],{\"a\":[]}]", R"({"b":1,"a":2,"b":3})", "\t\r\n{ \"k\" : [ null , 1 ] }\n",
      "1e-400",
  };
  for (const char* doc : docs) {
    auto want = json::Parse(doc);
    ASSERT_TRUE(want) << doc;
    auto got = ReadJson(doc);
    ASSERT_TRUE(got) << doc << ": " << got.error().Text();
    // ReadJson gives the same value type as the shared decoder, so the two results are compared
    // directly, with no conversion between.
    EXPECT_EQ(*got, *want) << doc;
  }
}

TEST(ReadJson, DuplicateKeysKeepTheLastValue) {
  auto got = ReadJson(R"({"a":1,"a":{"x":2}})");
  ASSERT_TRUE(got);
  // One member is left of the two written, and it being an object shows that {"x":2} replaced the
  // 1, not the other way round.
  EXPECT_EQ(got->as_object().size(), 1u);
  EXPECT_TRUE(got->Find("a")->is_object());
}

TEST(ReadJson, RefusesWhatIsNotJson) {
  // Besides broken syntax, the list holds texts a lenient reader might let through: leading zeros,
  // a bare fraction, lone surrogate escapes, malformed UTF-8, a second document after the first,
  // and numbers too large for a double.
  const std::string bad[] = {
      "", "   ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "1.", ".5", "-", "+1", "1e", "tru", "nul",
      "\"open", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      std::string("\"ctrl \x01\""), "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
      "\"\xe2\x82\"", "[1] 2", "{} {}", "NaN", "[1 2]", "'single'", "1e400", "-1e400",
  };
  for (const auto& doc : bad) {
    EXPECT_FALSE(ReadJson(doc)) << doc;
  }
}

TEST(ReadJson, NestingIsBounded) {
  std::string ok = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(ReadJson(ok));
  // The brackets are balanced, so depth is the sole reason to refuse. The message below names byte
  // 512 literally and has to change together with json::kMaxDepth.
  std::string deep = std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']');
  auto got = ReadJson(deep);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "syntax error at byte 512: nesting too deep");
}

}  // namespace
}  // namespace ostrel::openapi
