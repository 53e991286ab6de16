/*
 * Tests how the inputs of an API operation become command line flags. A small description is
 * parsed around an inline request body, its query parameters, JSON body and form fields are turned
 * into field flags, and those are in turn mapped to the kinds the command line parser knows.
 * Inputs that have no flat flag form are dropped along the way, and secret ones are marked.
 */
#include "engine/flags.h"

#include <gtest/gtest.h>

#include "openapi/params.h"
#include "openapi/spec.h"

namespace ostrel::engine {
namespace {

// One POST operation whose JSON body and form are given inline.
openapi::spec load(const std::string& requestBody) {
  // The two query parameters are the same for all callers: limit is a scalar and ids an array,
  // which QueryAndFormFlags relies on.
  std::string doc = R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},"paths":{"/x":{"post":{
    "operationId":"createX","parameters":[
      {"name":"limit","in":"query","schema":{"type":"integer"},"description":"page size"},
      {"name":"ids","in":"query","schema":{"type":"array","items":{"type":"integer"}}}],
    "requestBody":)" + requestBody + "}}}}";
  auto s = openapi::parseSwagger(doc);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  return std::move(*s);
}

// Returns a reference into the spec, so the spec has to outlive it; the tests keep it in a local.
const openapi::operation& op(const openapi::spec& s) { return s.ops.at("/x").at("post"); }

// Ten properties give seven flags: an array of objects, an object and a property without a type
// are left out. Names sort by byte value, so "Zeta" comes before "alpha". A type list of integer
// and null counts as integer, and an array whose items have no type is taken as strings. Either
// the password format or writeOnly marks a flag secret.
TEST(BodyFlags, TypeTableOrderAndLeftOuts) {
  auto s = load(R"({"content":{"application/json":{"schema":{"type":"object","required":["title"],"properties":{
      "title":{"type":"string","description":"the title"},
      "Zeta":{"type":"number"},
      "alpha":{"type":["integer","null"]},
      "tags":{"type":"array","items":{"type":"string"}},
      "nums":{"type":"array","items":{}},
      "labels":{"type":"array","items":{"type":"object"}},
      "meta":{"type":"object"},
      "free":{},
      "password":{"type":"string","format":"password"},
      "token":{"type":"string","writeOnly":true}}}}}})");
  auto flags = bodyFlagsFrom(openapi::bodySchema(s, op(s)));
  std::vector<std::string> names;
  for (const auto& f : flags) names.push_back(f.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "nums", "password", "tags", "title", "token"}));
  EXPECT_EQ(flags[0], (fieldFlag{"Zeta", "number", "", false, "", false}));
  EXPECT_EQ(flags[1].Type, "integer");
  EXPECT_EQ(flags[2], (fieldFlag{"nums", "array", "string", false, "", false}));
  EXPECT_TRUE(flags[3].secret);
  EXPECT_EQ(flags[4], (fieldFlag{"tags", "array", "string", false, "", false}));
  EXPECT_EQ(flags[5], (fieldFlag{"title", "string", "", true, "the title", false}));
  EXPECT_TRUE(flags[6].secret);
  // An operation without a body schema is not an error; it simply has no body flags.
  EXPECT_TRUE(bodyFlagsFrom(nullptr).empty());
}

// Form fields are sorted by name too, so attachment is 0 and pin is 2. A string in binary format
// becomes type "file", and the password format marks a form field secret just as it does in a JSON
// body.
TEST(QueryAndFormFlags, FromTheOperation) {
  auto s = load(R"({"content":{"multipart/form-data":{"schema":{"type":"object","properties":{
      "name":{"type":"string"},"attachment":{"type":"string","format":"binary"},"pin":{"type":"string","format":"password"}}}}}})");
  auto query = queryFlagsFrom(op(s));
  ASSERT_EQ(query.size(), 1u);  // an array query parameter is not one of the four scalars
  EXPECT_EQ(query[0], (fieldFlag{"limit", "integer", "", false, "page size", false}));
  auto form = formFlagsFrom(op(s));
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0].Name, "attachment");
  EXPECT_EQ(form[0].Type, "file");
  EXPECT_TRUE(form[2].secret);
}

// Number and integer have list kinds of their own, but an array of booleans becomes a string list.
// A file is passed as a string, and so is a type the mapping does not know, such as "odd".
TEST(FieldFlagsToCLI, KindsByTypeAndItems) {
  auto cli = fieldFlagsToCLI({{"n", "number", "", false, "d"}, {"i", "integer", "", false, ""},
                              {"b", "boolean", "", false, ""}, {"an", "array", "number", false, ""},
                              {"ai", "array", "integer", false, ""}, {"ab", "array", "boolean", false, ""},
                              {"f", "file", "", false, ""}, {"s", "odd", "", false, ""}});
  std::vector<cli::FlagKind> kinds;
  for (const auto& f : cli) kinds.push_back(f.kind);
  using K = cli::FlagKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::kFloat, K::kInt, K::kBool, K::kFloatList, K::kIntList, K::kStringList,
                                   K::kString, K::kString}));
  EXPECT_EQ(cli[0].usage, "d");
}

}  // namespace
}  // namespace ostrel::engine
