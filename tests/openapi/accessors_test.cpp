// The inputs read from one operation: JSON body schema, query parameters,
// form fields and path parameters.
#include <gtest/gtest.h>

#include "openapi/params.h"
#include "openapi/spec.h"

namespace ostrel::openapi {
namespace {

// One POST operation on /x whose request body has the given content and whose
// parameters are `params`, plus path-level `shared` parameters.
spec OneOp(const std::string& content, const std::string& params = "[]", const std::string& shared = "[]") {
  // Empty content leaves out requestBody altogether. The text starts with a comma because it
  // follows the parameters in the same object.
  std::string body = content.empty() ? "" : R"(,"requestBody":{"content":)" + content + "}";
  auto s = parseOpenAPI3(R"({"openapi":"3.1.0","paths":{"/x":{"parameters":)" + shared +
                         R"(,"post":{"operationId":"op","parameters":)" + params + body + "}}}}");
  // A text that does not parse is reported with its reason; the empty spec only lets the function
  // return a value.
  EXPECT_TRUE(s) << s.error().Text();
  return s ? std::move(*s) : spec{};
}

// The reference points into `s`, so callers keep the spec in a local variable for as long as they
// use the operation.
const operation& Op(const spec& s) { return s.ops.at("/x").at("post"); }

std::string BodyDescription(const std::string& content) {
  spec s = OneOp(content);
  const Schema* schema = bodySchema(s, Op(s));
  return schema == nullptr ? "<none>" : schema->description;
}

TEST(BodySchema, PicksTheFirstJsonMediaTypeByExactKey) {
  EXPECT_EQ(BodyDescription(R"({"*/*":{"schema":{"description":"any"}}})"), "any");
  EXPECT_EQ(BodyDescription(R"({"text/plain":{"schema":{"description":"text"}}})"), "<none>");
  EXPECT_EQ(BodyDescription(R"({"application/json; charset=utf-8":{"schema":{"description":"cs"}}})"), "<none>");
  EXPECT_EQ(BodyDescription(R"({"application/*":{"schema":{"description":"wild"}}})"), "<none>");
  EXPECT_EQ(BodyDescription(R"({"*/*":{"schema":{"description":"any"}},
                                "application/json5":{"schema":{"description":"j5"}},
                                "application/hujson":{"schema":{"description":"hu"}}})"),
            "hu");
  EXPECT_EQ(BodyDescription(R"({"application/json":{"schema":{"description":"json"}},
                                "application/hujson":{"schema":{"description":"hu"}}})"),
            "json");
  // A media type whose schema does not resolve is passed over.
  EXPECT_EQ(BodyDescription(R"({"application/json":{"schema":{"$ref":"#/nowhere"}},
                                "*/*":{"schema":{"description":"any"}}})"),
            "any");
  // A media type without a schema gives the same result as an operation without a body.
  EXPECT_EQ(BodyDescription(R"({"application/json":{}})"), "<none>");
  EXPECT_EQ(BodyDescription(""), "<none>");
}

// Array, object, untyped and null-only schemas are left out, as are references that lead nowhere
// and parameters of other places. A parameter with no schema at all, or only with content, counts
// as a string.
TEST(QueryParams, KeepsScalarQueryParametersPathLevelFirst) {
  spec s = OneOp("", R"([
      {"name":"labels","in":"query","schema":{"type":"array","items":{"type":"string"}}},
      {"name":"filter","in":"query","schema":{"type":"object"}},
      {"name":"untyped","in":"query","schema":{}},
      {"name":"viaContent","in":"query","content":{"application/json":{}}},
      {"name":"noSchema","in":"query"},
      {"name":"limit","in":"query","required":true,"schema":{"type":["null","integer"]},"description":"max"},
      {"name":"onlyNull","in":"query","schema":{"type":["null"]}},
      {"name":"ratio","in":"query","schema":{"type":"number"}},
      {"name":"X-Trace","in":"header","schema":{"type":"string"}},
      {"name":"id","in":"path","required":true,"schema":{"type":"string"}},
      {"name":"dangling","in":"query","schema":{"$ref":"#/components/schemas/Gone"}},
      {"$ref":"#/components/parameters/Gone"},
      {"name":"page","in":"query","schema":{"type":"integer"}}])",
                 R"([{"name":"page","in":"query","schema":{"type":"integer"},"description":"shared"}])");
  // "page" appears twice: the operation's own entry does not replace the shared one, which comes
  // first. "limit" has the types null and integer and is listed as integer.
  EXPECT_EQ(queryParamsOf(Op(s)), (std::vector<param>{
                                      {"page", false, "integer", "shared"},
                                      {"viaContent", false, "string", ""},
                                      {"noSchema", false, "string", ""},
                                      {"limit", true, "integer", "max"},
                                      {"ratio", false, "number", ""},
                                      {"page", false, "integer", ""},
                                  }));
}

// With both form types present, only multipart/form-data is read, so "ignored" must not appear.
TEST(FormParams, SortedScalarAndBinaryFields) {
  spec s = OneOp(R"({
      "application/x-www-form-urlencoded":{"schema":{"properties":{"ignored":{"type":"string"}}}},
      "multipart/form-data":{"schema":{"type":"object","required":["attachment","zeta"],"properties":{
        "zeta":{"type":"string","description":"last"},
        "attachment":{"type":"string","format":"binary","description":"the file"},
        "Upper":{"type":"boolean"},
        "blob":{"format":"binary"},
        "tags":{"type":"array","items":{"type":"string"}},
        "meta":{"type":"object"},
        "bare":{},
        "count":{"type":["integer","null"]},
        "gone":{"$ref":"#/nowhere"}}}}})");
  // Sorted by byte value, which puts "Upper" before the lowercase names. "blob" has no type, but
  // its binary format is enough to make it a file. The required flags come from the schema's list
  // of names, not from the fields.
  EXPECT_EQ(formParamsOf(Op(s)), (std::vector<param>{
                                     {"Upper", false, "boolean", ""},
                                     {"attachment", true, "file", "the file"},
                                     {"blob", false, "file", ""},
                                     {"count", false, "integer", ""},
                                     {"zeta", true, "string", "last"},
                                 }));
}

TEST(FormParams, FallsBackToUrlEncodedAndIgnoresJson) {
  spec urlencoded = OneOp(R"({"application/x-www-form-urlencoded":{"schema":{"properties":{"a":{"type":"number"}}}}})");
  EXPECT_EQ(formParamsOf(Op(urlencoded)), (std::vector<param>{{"a", false, "number", ""}}));
  // A JSON body has properties as well, but they are no form fields, so the list is empty.
  spec json = OneOp(R"({"application/json":{"schema":{"properties":{"a":{"type":"number"}}}}})");
  EXPECT_TRUE(formParamsOf(Op(json)).empty());
}

// Covers both ways a schema can be missing: no reference at all, and a reference whose target was
// not found.
TEST(FormParam, MissingReferenceIsNotOk) {
  EXPECT_FALSE(formParam("x", nullptr, false));
  SchemaRef unresolved{"#/gone", nullptr};
  EXPECT_FALSE(formParam("x", &unresolved, false));
}

// "null" is skipped wherever it stands, so {"null", "integer"} gives "integer". With nothing else
// left, or no types at all, the name is empty.
TEST(SchemaTypeOf, FirstNonNullName) {
  Schema s;
  s.types = {"null", "integer"};
  EXPECT_EQ(SchemaType(s), "integer");
  s.types = {"null"};
  EXPECT_EQ(SchemaType(s), "");
  s.types = {};
  EXPECT_EQ(SchemaType(s), "");
}

TEST(PathParams, InTemplateOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pathParamsInOrder("/repos/{owner}/{repo}/releases/{id}/assets"), (V{"owner", "repo", "id"}));
  EXPECT_EQ(pathParamsInOrder("/repos/{owner}/{repo}/issues/{index}"), (V{"owner", "repo", "index"}));
  EXPECT_EQ(pathParamsInOrder("/orgs"), V{});
  // Empty braces name no parameter and are skipped.
  EXPECT_EQ(pathParamsInOrder("/a/{}/{b}"), V{"b"});
  // A name runs from its opening brace to the next closing one, so a second "{" becomes part of
  // it: "x{y". The "{z" that is never closed gives nothing.
  EXPECT_EQ(pathParamsInOrder("/a/{x{y}/{z"), V{"x{y"});
  // One path segment may hold several parameters.
  EXPECT_EQ(pathParamsInOrder("/files/{name}.{ext}"), (V{"name", "ext"}));
}

}  // namespace
}  // namespace ostrel::openapi
