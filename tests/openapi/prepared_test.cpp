// The prepared index: made once from a description that loads, it must read
// every operation as the whole text does, shared components and recursive
// schemas included; it must never be made for a description that does not
// load; and an index that does not belong to the text must be caught by the
// check the build runs, or not be used at all.
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "openapi/prepared.h"
#include "openapi/spec.h"

namespace ostrel::openapi {
namespace {

std::string Generated(const std::string& name) {
  auto text = ReadFile(std::string(OSTREL_GENERATED_DESCRIPTIONS) + "/" + name);
  EXPECT_TRUE(text) << text.error().Text();
  return text.value_or("");
}

// The descriptions the start-up benchmarks run on (bench/app/
// gen_description.py): shared parameters, responses and schemas referred to
// from every operation, a schema that refers to itself, long descriptions,
// nested bodies, full examples.
TEST(PreparedIndex, AgreesWithTheGeneratedDescriptions) {
  for (const char* name : {"openapi-100.json", "openapi-1000.json", "openapi-bytes.json"}) {
    const std::string text = Generated(name);
    auto index = PrepareIndex(text);
    ASSERT_TRUE(index) << name;
    auto agrees = CheckPrepared(text, *index);
    EXPECT_TRUE(agrees) << name << ": " << agrees.error().Text();
    // An index is a small part of its description.
    EXPECT_LT(index->size(), text.size() / 4) << name;
  }
}

// The operations are indexed from the outline alone: finding one by its
// operationId reads none of the others.
TEST(PreparedIndex, FindsOperationsByIdAndReadsTheirInputs) {
  const std::string text = Generated("openapi-1000.json");
  auto index = PrepareIndex(text);
  ASSERT_TRUE(index);
  auto s = ParsePrepared(PreparedInMemory(text, *index));
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->ops.size(), 400u);
  auto found = findOp(*s, "editWidget199");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->method, "PATCH");
  EXPECT_EQ(found->path, "/repos/{owner}/{repo}/widget199s/{index}");
  const auto& body = found->operation->op->RequestBody();
  ASSERT_TRUE(body && body->value);
  EXPECT_TRUE(body->value->required);
  ASSERT_EQ(found->operation->op->Parameters().size(), 3u);
  EXPECT_EQ(found->operation->op->Parameters()[0].ref, "#/components/parameters/owner");
  ASSERT_NE(found->operation->op->Parameters()[0].value, nullptr);
  EXPECT_EQ(found->operation->op->Parameters()[0].value->name, "owner");
  EXPECT_FALSE(findOp(*s, "editWidget400"));
}

// What does not load gets no index: loading the text whole then reports the
// fault with its own message.
TEST(PreparedIndex, IsNeverMadeForADescriptionThatDoesNotLoad) {
  const char* faulty[] = {
      R"({"openapi":"3.0.3","paths":{}})",
      R"({"swagger":"2.0","info":{}})",
      R"({"swagger":"3.0","paths":{"/a":{}}})",
      R"({"openapi":"3.0.3","paths":{"/a":{"get":{}}})",  // cut short
      R"({"swagger":"2.0","paths":{"/a":{"put":{"parameters":[{"name":"a","in":"body"},{"name":"b","in":"body"}]}}}})",
      "openapi: 3.0.3\npaths:\n  /a:\n    get: {}\n",  // YAML loads, but only JSON is prepared
      "[1,2,3]",
  };
  for (const char* text : faulty) EXPECT_FALSE(PrepareIndex(text)) << text;
}

// An index used with a text it was not made for: of another length it is
// not used (the text is loaded whole); of the same length, the check the
// build runs names the operation that differs.
TEST(PreparedIndex, ForAnotherTextIsCaughtOrNotUsed) {
  const std::string text = Generated("openapi-100.json");
  auto index = PrepareIndex(text);
  ASSERT_TRUE(index);

  const std::string longer = text + " ";
  auto fallback = ParsePrepared(PreparedInMemory(longer, *index));
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(findOp(*fallback, "getWidget0"));
  const std::string faulty = R"({"openapi":"3.0.3","paths":{}})";
  auto refused = ParsePrepared(PreparedInMemory(faulty, *index));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "specverb: spec has no paths");
  auto noIndex = ParsePrepared(PreparedInMemory(text, "not an index"));
  ASSERT_TRUE(noIndex);
  EXPECT_TRUE(findOp(*noIndex, "getWidget0"));

  // Same length, another operationId: the index still says the old one.
  std::string renamed = text;
  size_t at = renamed.find("\"getWidget7\"");
  ASSERT_NE(at, std::string::npos);
  renamed.replace(at, 12, "\"getWidgetX\"");
  auto stale = CheckPrepared(renamed, *index);
  ASSERT_FALSE(stale);
  EXPECT_NE(stale.error().Text().find("GET /repos/{owner}/{repo}/widget7s/{index} reads differently"),
            std::string::npos)
      << stale.error().Text();

  // Same length, another path template.
  std::string moved = text;
  at = moved.find("\"/repos/{owner}/{repo}/widget7s/{index}\"");
  ASSERT_NE(at, std::string::npos);
  moved.replace(at, 31, "\"/repos/{owner}/{repo}/widget7z");
  EXPECT_FALSE(CheckPrepared(moved, *index));

  // An operation's inputs are never in the index: they are read from the
  // text, as the whole load reads them.
  std::string changed = text;
  at = changed.find("\"name\": \"labels\"");
  ASSERT_NE(at, std::string::npos);
  changed.replace(changed.find("labels", at), 6, "tables");
  EXPECT_TRUE(CheckPrepared(changed, *index));
}

}  // namespace
}  // namespace ostrel::openapi
