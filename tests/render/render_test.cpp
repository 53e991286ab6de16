// Render: the order of the checks, the projection
// and the exact messages the callers print.
#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"
#include "render/render.h"

namespace ostrel::render {
namespace {

// Expects success and returns the rendered text. A failed Render is recorded as a test failure
// with the error's text, and the empty string comes back so that the test can go on.
std::string Ok(std::string_view raw, std::string_view query, std::string_view output) {
  auto out = Render(raw, query, output);
  EXPECT_TRUE(out.has_value()) << raw << " | " << query << ": " << (out ? "" : out.error().Text());
  return out ? *out : std::string();
}

// The counterpart of Ok: expects a refusal and returns its message. An unexpected success is
// recorded and gives the empty string.
std::string Err(std::string_view raw, std::string_view query, std::string_view output) {
  auto out = Render(raw, query, output);
  EXPECT_FALSE(out.has_value()) << raw << " | " << query;
  return out ? std::string() : out.error().Text();
}


TEST(Render, BlankBodiesRenderNothingWhateverTheQueryAndOutput) {
  for (const char* raw : {"", "  ", "\n\t\r\n"}) {
    // An unknown output name and an unfinished query both pass here, so a blank body has to be
    // noticed before either of them is looked at.
    EXPECT_EQ(Ok(raw, "", "bogus"), "");
    EXPECT_EQ(Ok(raw, "[?", "json"), "");
  }
}

TEST(Render, OutputDefaultsToYaml) {
  // One number, two spellings: YAML writes 1234567 in exponent form, while JSON and text keep the
  // plain digits.
  EXPECT_EQ(Ok(R"({"id": 1234567})", "", ""), "id: 1.234567e+06\n");
  EXPECT_EQ(Ok(R"({"id": 1234567})", "", "json"), "{\n  \"id\": 1234567\n}\n");
  EXPECT_EQ(Ok(R"({"id": 1234567})", "", "text"), "1234567\n");
}

TEST(Render, QueryProjectsBeforeRendering) {
  const char* issues = R"([{"number": 1, "state": "open", "title": "a"},
                           {"number": 2, "state": "closed", "title": "b"},
                           {"number": 3, "state": "open", "title": "c"}])";
  // Issues 1 and 3 pass the filter, and the projection renames their fields to n and t; issue 2 is
  // closed and drops out.
  EXPECT_EQ(Ok(issues, "[?state=='open'].{n: number, t: title}", "json"),
            "[\n  {\n    \"n\": 1,\n    \"t\": \"a\"\n  },\n  {\n    \"n\": 3,\n    \"t\": \"c\"\n  }\n]\n");
  // Each inner list becomes one line of text with its cells joined by a tab.
  EXPECT_EQ(Ok(issues, "[?state=='open'].[number, title]", "text"), "1\ta\n3\tc\n");
  // Each element of the result list becomes a document of its own, opened by its own separator
  // line.
  EXPECT_EQ(Ok(issues, "[?state=='open'].number", "yaml-stream"), "---\n1\n---\n3\n");
  // An empty list is still a list, so the table is empty text and not the error that a map at the
  // root gives.
  EXPECT_EQ(Ok(issues, "[?state=='nope']", "table"), "");
  // A field looked up on a list gives null, which YAML spells out and text leaves out completely,
  // without even a newline.
  EXPECT_EQ(Ok(issues, "missing", "yaml"), "null\n");
  EXPECT_EQ(Ok(issues, "missing", "text"), "");
}

TEST(Render, Messages) {
  EXPECT_EQ(Err("{}", "", "bogus"), "respfmt: unknown output \"bogus\" (want yaml | yaml-stream | json | text | table)");
  // The body is not JSON either, yet the message is about the output name: that check comes before
  // parsing.
  EXPECT_EQ(Err("not json", "", "bogus"),
            "respfmt: unknown output \"bogus\" (want yaml | yaml-stream | json | text | table)");
  EXPECT_TRUE(Err("{oops", "", "json").starts_with("respfmt: parse response as json: ")) << Err("{oops", "", "json");
  EXPECT_TRUE(Err("{}", "[?", "json").starts_with("respfmt: jmespath \"[?\": ")) << Err("{}", "[?", "json");
  // This query compiles and fails only when abs meets a string. The message quotes the query, so
  // its inner quotes appear with backslashes.
  EXPECT_TRUE(Err("{}", "abs(`\"x\"`)", "json").starts_with("respfmt: jmespath \"abs(`\\\"x\\\"`)\": "))
      << Err("{}", "abs(`\"x\"`)", "json");
  EXPECT_EQ(Err("{}", "", "table"), "respfmt: --output table requires a list at the projection root");
  EXPECT_EQ(Err("[1,2]", "", "table"), "respfmt: --output table requires list rows to be maps or lists, got float64");
  // The rows have widths 2 and 1, and the table neither pads nor cuts them.
  EXPECT_EQ(Err("[[1,2],[3]]", "", "table"), "respfmt: --output table rows must be uniform-width lists");
  // The first row is a map and the second a string, so no single row form fits both.
  EXPECT_EQ(Err(R"([{"a":1},"x"])", "", "table"),
            "respfmt: --output table rows must be uniform; mixed types not supported");
}

// What a caller checks before sending a request: exactly what Render would
// have said about the same output name and query after the answer came.
TEST(CheckRenderable, RefusesWhatRenderWouldWithTheSameText) {
  struct Case {
    const char* query;
    const char* output;
  };
  // The last case has a bad query and a bad output name at once. It passes only if both functions
  // report the same one first.
  for (const Case& c : {Case{"", "JSON"}, Case{"", "xml"}, Case{"foo(", ""}, Case{"[?", "json"},
                        Case{"a.b", "bogus"}, Case{"foo(", "bogus"}}) {
    auto checked = CheckRenderable(c.query, c.output);
    ASSERT_FALSE(checked) << c.query << " | " << c.output;
    // The body {} is neither blank nor malformed, so Render has nothing to refuse except the
    // output name or the query.
    EXPECT_EQ(checked.error().Text(), Err("{}", c.query, c.output)) << c.query << " | " << c.output;
  }
  // These are accepted without a response at hand. The abs query is the one that fails in the
  // Messages test once it is evaluated.
  for (const Case& c : {Case{"", ""}, Case{"[].name", "table"}, Case{"length(@)", "yaml-stream"},
                        Case{"abs(`\"x\"`)", "json"}}) {
    EXPECT_TRUE(CheckRenderable(c.query, c.output)) << c.query << " | " << c.output << " (type errors show only at run time)";
  }
}

}  // namespace
}  // namespace ostrel::render

namespace ostrel::render {
namespace {

// A listing searched one element at a time while it is decoded renders as
// the whole decoded listing does, failures included.
TEST(DecodeFor, SearchesListsElementByElementWithTheSameOutcome) {
  // The third element's neighbours matter: one issue has no title and the last element is null, so
  // the element-wise search also meets missing values.
  const std::string listing = R"([{"number": 1, "state": "open", "title": "a"}, {"number": 2, "state": "closed"},
                                  {"number": 3, "state": "open", "title": "c"}, null])";
  struct Case {
    std::string raw;
    const char* query;
    bool searched;  // answered element by element
  } cases[] = {
      {listing, "[?state=='open'].{n: number, t: title}", true},
      {listing, "[*].title", true},
      {listing, "[*].abs(title)", false},  // fails: searched whole again, for the failure
      {listing, "[?state=='open'] | length(@)", true},
      {"\xEF\xBB\xBF" + listing, "[*].number", true},
      {listing, "length(@)", false},
      {listing, "[?number == length($)]", false},
      {R"({"items": [1, 2]})", "[*].number", false},  // not a list: decoded whole
      {"[1, 2", "[*].number", false},                   // not JSON: the decoder's failure
      {"[1, 2] x", "[*]", false},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeFor(c.raw, c.query);
    auto whole = json::Parse(c.raw);
    // Both decoders must agree on whether the body is JSON; the code below reads the value of one
    // and the error of the other on that condition.
    ASSERT_EQ(decoded.has_value(), whole.has_value()) << c.raw;
    if (!whole) {
      EXPECT_EQ(decoded.error().Text(), whole.error().Text());
      continue;
    }
    EXPECT_EQ(decoded->searched, c.searched) << c.query;
    // The unknown name at the end makes the error texts be compared too, not just rendered output.
    for (const char* output : {"json", "yaml", "text", "table", "bogus"}) {
      // DecodeFor runs again for each output because its result is moved into RenderDecoded and
      // cannot serve twice.
      auto got = RenderDecoded(std::move(*DecodeFor(c.raw, c.query)), c.query, output);
      auto want = RenderDecoded(*whole, c.query, output);
      ASSERT_EQ(got.has_value(), want.has_value()) << c.query << " " << output;
      EXPECT_EQ(got ? *got : got.error().Text(), want ? *want : want.error().Text()) << c.query << " " << output;
    }
  }
}

}  // namespace
}  // namespace ostrel::render
