#include "json/indent_encoded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::json {
namespace {

// What printing `text` costs the slow way: decode it, encode it indented.
std::optional<std::string> Decoded(std::string_view text, std::string_view indent) {
  auto value = Parse(text);
  if (!value) return std::nullopt;
  auto out = EncodeIndent(*value, indent);
  if (!out) return std::nullopt;
  return *out;
}

// Whether `text` is exactly the encoder's own form of what it decodes to.
bool IsEncoderForm(std::string_view text) {
  auto value = Parse(text);
  if (!value) return false;
  auto again = Encode(*value);
  return again && *again == text;
}

// The text `next` gives, ending when it gives nothing more; the first
// `fail_after` pieces are given, then nothing can be had.
TextPieces PiecesOf(std::string_view text, size_t size, size_t fail_after = SIZE_MAX) {
  return [text, size, fail_after, at = size_t{0}, given = size_t{0}]() mutable -> std::optional<std::string_view> {
    if (given++ == fail_after) return std::nullopt;
    std::string_view piece = text.substr(at, size);
    at += piece.size();
    return piece;
  };
}

// IndentEncodedPieces of `text` cut into pieces of `size` bytes, its layout
// joined.
std::optional<std::string> InPieces(std::string_view text, size_t size, std::string_view indent = "  ") {
  std::string out;
  if (!IndentEncodedPieces(PiecesOf(text, size), indent, [&](std::string_view piece) { out += piece; })) {
    return std::nullopt;
  }
  return out;
}

// Whatever IndentEncoded prints is what decoding prints, and the text cut
// into pieces anywhere prints the same; and, when `complete`, it declines
// nothing the encoder wrote (escaped keys it leaves to the decoder on
// purpose).
void ExpectAgrees(std::string_view text, bool complete) {
  auto fast = IndentEncoded(text, "  ");
  for (size_t size : {1, 2, 3, 7}) EXPECT_EQ(InPieces(text, size), fast) << text << " in pieces of " << size;
  // Checked only, with nothing written, the text passes or fails alike.
  EXPECT_EQ(IndentEncodedPieces(PiecesOf(text, 3), "  ", {}), fast.has_value()) << text;
  if (fast) {
    EXPECT_EQ(*fast, Decoded(text, "  ")) << text;
    EXPECT_TRUE(IsEncoderForm(text)) << text;
  } else if (complete) {
    EXPECT_FALSE(IsEncoderForm(text)) << "declined the encoder's own text: " << text;
  }
}

// Documents as stored: each is decoded and encoded, so what is checked is the
// encoder's own form.
const char* const kDocuments[] = {
    "[]", "{}", "null", "true", "0", "-1", "\"\"", "[[],{},[[]],{\"a\":{}}]",
    R"([{"number":1,"title":"issue 1","state":"open","body":"xxxx","comments":0}])",
    R"({"b":1,"a":[1,2,{"z":null,"y":true,"x":false}],"c":"text"})",
    R"(["<tag> & \"quoted\" \\ back", "line\nbreak\ttab\r\b\f", "\u0001\u001f\u007f", "\u2028\u2029"])",
    R"(["caf\u00e9 ☕ 𝄞", "\ufffd", "\u00e9", "/\/"])",
    R"([0.5, -0.5, 1e21, 1e-7, 1.5e-10, 123.456, 9007199254740993, 9223372036854775807,
        -9223372036854775808, 12345678901234567890, 1e300, -0, 0.000001, 100000000000000000000])",
    R"([123456789012345678, -123456789012345678, 1234567890123456789])",
    R"({"":1,"A":2,"a":3,"aa":4,"é":5,"~":6})",
    R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
};

TEST(JsonIndentEncoded, PrintsWhatDecodingPrintsForTheEncodersOwnText) {
  for (const char* document : kDocuments) {
    auto value = Parse(document);
    ASSERT_TRUE(value) << document;
    auto compact = Encode(*value);
    ASSERT_TRUE(compact);
    auto fast = IndentEncoded(*compact, "  ");
    ASSERT_TRUE(fast) << *compact;
    EXPECT_EQ(*fast, EncodeIndent(*value, "  ").value()) << *compact;
    EXPECT_EQ(IndentEncoded(*compact, "\t"), EncodeIndent(*value, "\t").value()) << *compact;
    EXPECT_EQ(IndentEncoded(*compact, ""), *compact);
    for (size_t size = 1; size <= 5; ++size) EXPECT_EQ(InPieces(*compact, size), fast) << *compact << " / " << size;
  }
}

// A layout of megabytes leaves in pieces of tens of KiB, never held whole;
// joined, they are the layout.
TEST(JsonIndentEncoded, PassesALargeLayoutOnInPieces) {
  Array items;
  for (int i = 0; i < 3000; ++i) {
    Object item;
    item.Set("number", Value(i));
    item.Set("title", Value("caf\u00e9 <" + std::to_string(i) + "> \u2028 \"" + std::string(i % 300, 'x')));
    item.Set("ratio", Value(i / 7.0));
    items.push_back(Value(std::move(item)));
  }
  const std::string compact = Encode(Value(std::move(items))).value();
  const std::string want = EncodeIndent(Parse(compact).value(), "  ").value();
  for (size_t size : {size_t{1} << 10, size_t{48} << 10, compact.size()}) {
    std::string joined;
    size_t largest = 0, pieces = 0;
    ASSERT_TRUE(IndentEncodedPieces(PiecesOf(compact, size), "  ", [&](std::string_view piece) {
      joined += piece;
      largest = std::max(largest, piece.size());
      ++pieces;
    }));
    EXPECT_EQ(joined, want) << size;
    EXPECT_GT(pieces, 10u) << size;
    EXPECT_LE(largest, size_t{80} << 10) << size;
  }
}

// A piece that cannot be had fails the layout, wherever it falls: even after
// the last bracket, the text may have gone on.
TEST(JsonIndentEncoded, FailsWhenAPieceCannotBeHad) {
  const std::string_view text = R"([{"a":"xyz","b":[1,2]},"tail"])";
  ASSERT_TRUE(InPieces(text, 4));
  for (size_t fail_after = 0; fail_after <= (text.size() + 3) / 4; ++fail_after) {
    EXPECT_FALSE(IndentEncodedPieces(PiecesOf(text, 4, fail_after), "  ", [](std::string_view) {})) << fail_after;
  }
}

TEST(JsonIndentEncoded, DeclinesEveryOtherSpelling) {
  const char* const texts[] = {
      "",                        // nothing
      " []",                     // blanks
      "[1, 2]",                  //
      "[1,2]\n",                 //
      "\xEF\xBB\xBF[]",          // byte order mark
      R"({"b":1,"a":2})",        // members out of order
      R"({"a":1,"a":2})",        // a repeated key
      R"(["\u00e9"])",           // escapes the encoder does not write
      R"(["\/"])",               //
      R"(["\u003C"])",           // upper-case hex
      R"(["\ufffd"])",           //
      "[\"<\"]",                 // raw where the encoder escapes
      "[\"\x01\"]",              //
      "[\"\xE2\x80\xA8\"]",      // a raw line separator
      "[\"\xC3\"]",              // invalid UTF-8
      "[1.0]", "[1e2]", "[1E2]", "[01]", "[-0]", "[+1]", "[.5]", "[1.]",
      "[1e+21]",                 // the encoder's spelling, checked in full
      "[tru]", "[nul]", "[true", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{1:2}", "[1]]", "\"open",
      R"({"a\u003c":1})",        // an escaped key is left to the decoder
  };
  for (const char* text : texts) ExpectAgrees(text, std::string_view(text).find("\\u003c\":") == std::string_view::npos);
  EXPECT_TRUE(IndentEncoded("[1e+21]", "  "));
  EXPECT_FALSE(IndentEncoded(R"({"b":1,"a":2})", "  "));
  EXPECT_FALSE(IndentEncoded(R"({"a":1,"a":2})", "  "));
}

TEST(JsonIndentEncoded, DeclinesNestingNearTheDecodersLimit) {
  std::string deep(kMaxDepth, '[');
  deep += std::string(kMaxDepth, ']');
  EXPECT_FALSE(IndentEncoded(deep, "  "));
  std::string shallow(kMaxDepth / 4, '[');
  shallow += std::string(kMaxDepth / 4, ']');
  EXPECT_EQ(IndentEncoded(shallow, "  "), Decoded(shallow, "  "));
}

// Every byte of the encoder's texts changed, dropped or doubled in turn: what
// is printed is always what decoding prints.
TEST(JsonIndentEncoded, AgreesWithDecodingOnDamagedTexts) {
  std::mt19937 random(27);
  const std::string replacements = "{}[]\",:\\0123456789-+.eEtfnu <>&a\x01\x7f\xC3\xA9\xE2";
  for (const char* document : kDocuments) {
    auto compact = Encode(Parse(document).value()).value();
    for (size_t i = 0; i < compact.size(); ++i) {
      std::string changed = compact;
      changed[i] = replacements[random() % replacements.size()];
      ExpectAgrees(changed, false);
      ExpectAgrees(compact.substr(0, i) + compact.substr(i + 1), false);
      ExpectAgrees(compact.substr(0, i + 1) + compact.substr(i), false);
    }
  }
}

}  // namespace
}  // namespace ostrel::json
