// Version detection, the loaders' messages, reference resolution and the index.
#include <gtest/gtest.h>

#include "openapi/params.h"
#include "openapi/spec.h"
#include "openapi/yaml_to_json.h"
#include "openapi/testing.h"

namespace ostrel::openapi {
namespace {

using testing::DocWithOps;

// Detection and loading are both compared with this exact text, and LoadingAgrees uses it to tell
// an unknown version from other load failures. The wording must therefore stay the same in both.
constexpr char kUnrecognized[] = "specverb: unrecognized spec version (want swagger 2.x or openapi 3.x)";

struct VersionCase {
  const char* name;
  std::string raw;
  int want;  // 0: the unrecognized-version failure
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class DetectVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DetectVersion, AnswersTwoThreeOrFails) {
  auto got = detectSpecVersion(GetParam().raw);
  if (GetParam().want == 0) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), kUnrecognized);
  } else {
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, GetParam().want);
  }
}

// Loading decodes the bytes once; it must still agree with detection.
TEST_P(DetectVersion, LoadingAgrees) {
  auto loaded = parseSwagger(GetParam().raw);
  // A load may fail for another reason and still agree with detection. {"openapi":"3.1.0"} is
  // detected as 3 but has no paths, so loading it fails with a different message, which counts as
  // recognized.
  bool unrecognized = !loaded && loaded.error().Text() == kUnrecognized;
  EXPECT_EQ(unrecognized, GetParam().want == 0) << (loaded ? "loaded" : loaded.error().Text());
}

// Both parameterized tests above run over these cases. Swagger is recognized in JSON alone: the
// same version written in YAML is refused. The lambda turns each name into a part of the test's
// name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectVersion,
    ::testing::Values(
        VersionCase{"swagger_json", R"({"swagger":"2.0","paths":{}})", 2},
        VersionCase{"swagger_wins_over_openapi", R"({"swagger":"2.0","openapi":"3.0.0"})", 2},
        VersionCase{"openapi_json", R"({"openapi":"3.1.0"})", 3},
        VersionCase{"openapi_yaml", "openapi: 3.0.3\ninfo: {title: t, version: '1'}\npaths: {}\n", 3},
        VersionCase{"swagger_yaml", "swagger: '2.0'\npaths: {}\n", 0},
        VersionCase{"swagger_named_three", R"({"swagger":"3.0"})", 0},
        VersionCase{"swagger_too_short", R"({"swagger":"2"})", 0},
        VersionCase{"openapi_two", R"({"openapi":"2.0"})", 0},
        VersionCase{"neither", R"({"info":{}})", 0},
        VersionCase{"not_a_document", "][", 0},
        VersionCase{"empty", "", 0},
        // A number where text belongs fails the probe, and the loader does not
        // read a number as a version either.
        VersionCase{"numeric_openapi", R"({"openapi":3.0})", 0},
        // The probe cannot read a numeric swagger member; the loader still
        // finds a 3.x document.
        VersionCase{"numeric_swagger_text_openapi", R"({"swagger":2,"openapi":"3.0.0"})", 3},
        VersionCase{"yaml_numeric_swagger", "swagger: 2.0\nopenapi: '3.0.1'\n", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The two flags answer different questions. A YAML text naming Swagger 2.0 loads without being
// version 3, while text that can't be parsed isn't loaded at all.
TEST(Sniff, ReportsLoadedAndVersionSeparately) {
  auto yaml = sniffOpenAPI3("openapi: '3.0.0'\npaths: {}\n");
  EXPECT_TRUE(yaml.loaded);
  EXPECT_TRUE(yaml.is_v3);
  auto two = sniffOpenAPI3("swagger: '2.0'\n");
  EXPECT_TRUE(two.loaded);
  EXPECT_FALSE(two.is_v3);
  auto broken = sniffOpenAPI3("{ [ not yaml");
  EXPECT_FALSE(broken.loaded);
}

struct MessageCase {
  const char* name;
  std::string raw;
  std::string want;
  bool prefixOnly = false;  // the text after the prefix comes from a library
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class LoadMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(LoadMessages, FailsWithTheDocumentedText) {
  auto got = parseSwagger(GetParam().raw);
  ASSERT_FALSE(got);
  // Embedded as written, so the loader still reports the fault.
  EXPECT_FALSE(UpgradedSwagger2Text(GetParam().raw));
  if (GetParam().prefixOnly) {
    EXPECT_TRUE(got.error().Text().starts_with(GetParam().want)) << got.error().Text();
  } else {
    EXPECT_EQ(got.error().Text(), GetParam().want);
  }
}

// Absent and empty paths must give the same message, for both versions. The upgrade failures name
// the operation with its method in upper case, although the document writes it in lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadMessages,
    ::testing::Values(
        MessageCase{"swagger_without_paths", R"({"swagger":"2.0","info":{}})", "specverb: spec has no paths"},
        MessageCase{"swagger_empty_paths", R"({"swagger":"2.0","paths":{}})", "specverb: spec has no paths"},
        MessageCase{"openapi_without_paths", R"({"openapi":"3.0.0"})", "specverb: spec has no paths"},
        MessageCase{"openapi_empty_paths", "openapi: 3.0.0\npaths: {}\n", "specverb: spec has no paths"},
        MessageCase{"unrecognized", R"({"swagger":"3.0"})", kUnrecognized},
        MessageCase{"two_body_parameters",
                    R"({"swagger":"2.0","paths":{"/a":{"post":{"parameters":[
                      {"name":"x","in":"body","schema":{}},{"name":"y","in":"body","schema":{}}]}}}})",
                    "specverb: upgrade swagger 2.0 to openapi 3.x: POST /a: operation has more than one body "
                    "parameter"},
        MessageCase{"body_and_form",
                    R"({"swagger":"2.0","paths":{"/a":{"put":{"parameters":[
                      {"name":"x","in":"body","schema":{}},{"name":"f","in":"formData","type":"string"}]}}}})",
                    "specverb: upgrade swagger 2.0 to openapi 3.x: PUT /a: operation has both body and formData "
                    "parameters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseSwagger2, RefusesOtherVersionsWithTheValueQuoted) {
  // Inside the raw string \n is a JSON escape, so the decoded version ends in a real newline. The
  // message must show it escaped again, which keeps the error on one line. A missing version is
  // quoted as an empty string. Both documents have a path, so an empty index can't be the cause of
  // the failure.
  auto got = parseSwagger2(R"({"swagger":"1.2\n","paths":{"/a":{}}})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "specverb: expected swagger 2.0, got \"1.2\\n\"");
  auto missing = parseSwagger2(R"({"paths":{"/a":{}}})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "specverb: expected swagger 2.0, got \"\"");
}

TEST(ParseSwagger2, RefusesWhatIsNotJson) {
  // Three different faults share one prefix: YAML where JSON is required, JSON that is not an
  // object, and a version that is a number instead of text. Only the prefix is compared, as the
  // rest depends on the fault.
  for (const char* raw : {"swagger: '2.0'\n", "[1]", R"({"swagger":2})"}) {
    auto got = parseSwagger2(raw);
    ASSERT_FALSE(got) << raw;
    EXPECT_TRUE(got.error().Text().starts_with("specverb: parse swagger json: ")) << got.error().Text();
  }
}

TEST(ParseOpenAPI3, WrapsTheLoaderError) {
  auto got = parseOpenAPI3("openapi: [unclosed");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("specverb: parse openapi 3.x: ")) << got.error().Text();
  // Plain text is valid YAML, a single scalar, so it passes the parser and must be stopped by the
  // check for an object. That is why this message can be compared whole, while the parser's own
  // above is matched by prefix.
  auto scalar = parseOpenAPI3("just text");
  ASSERT_FALSE(scalar);
  EXPECT_EQ(scalar.error().Text(), "specverb: parse openapi 3.x: document is not an object");
}

TEST(Index, KeysByTemplateThenLowerCaseMethod) {
  auto s = parseSwagger(R"({"openapi":"3.0.0","paths":{
      "/repos/{owner}/{repo}":{"summary":"x","get":{"operationId":"repoGet"},"patch":{"operationId":"repoEdit"}},
      "/empty":{"parameters":[]},
      "/anon":{"delete":{}}}})");
  ASSERT_TRUE(s) << s.error().Text();
  // A path without operations keeps its entry, so /empty counts as the third with an empty map.
  // Members of a path item that aren't methods, such as "summary" and "parameters", must not turn
  // up as operations.
  ASSERT_EQ(s->ops.size(), 3u);
  EXPECT_TRUE(s->ops.at("/empty").empty());
  // The map is keyed by the lower-case method, while the operation's own method field holds it in
  // upper case. Looking up "PATCH" here would throw.
  const auto& edit = s->ops.at("/repos/{owner}/{repo}").at("patch");
  EXPECT_EQ(edit.operationID, "repoEdit");
  EXPECT_EQ(edit.method, "PATCH");
  EXPECT_EQ(edit.path, "/repos/{owner}/{repo}");
  ASSERT_NE(edit.op, nullptr);
  EXPECT_EQ(edit.op->operation_id, "repoEdit");
  // An operation without an operationId is still indexed, with an empty id, and stays reachable by
  // path and method.
  EXPECT_EQ(s->ops.at("/anon").at("delete").operationID, "");
}

TEST(FindOp, MatchesExactlyAndCaseSensitively) {
  auto s = testing::SpecWithOps({{"/a/{id}", "get", "getThing"}, {"/a/{id}", "put", "putThing"}});
  auto found = findOp(s, "putThing");
  ASSERT_TRUE(found) << found.error().Text();
  EXPECT_EQ(found->method, "PUT");
  EXPECT_EQ(found->path, "/a/{id}");
  EXPECT_EQ(found->operation->operationID, "putThing");

  // An id differing only in case is an error, not a near match. The message quotes the id that was
  // asked for.
  auto wrongCase = findOp(s, "PutThing");
  ASSERT_FALSE(wrongCase);
  EXPECT_EQ(wrongCase.error().Text(), "specverb: operationId \"PutThing\" not found in spec (fail-closed)");
}

TEST(FindOp, SurvivesCopiesOfTheIndex) {
  spec copy;
  {
    // The original is destroyed at the end of this block, before the lookup. The operation found
    // afterwards still points to its part of the model, so the copy has to keep that model alive
    // by itself.
    spec original = testing::SpecWithOps({{"/a", "get", "listA"}});
    copy = original;
  }
  auto found = findOp(copy, "listA");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->operation->op->operation_id, "listA");
}

// ---- references ----

constexpr char kRefDoc[] = R"({
  "openapi": "3.0.3",
  "paths": {
    "/nodes/{id}": {
      "parameters": [{"$ref": "#/components/parameters/Id"}, {"name": "trace", "in": "header", "schema": {"type": "string"}}],
      "put": {
        "operationId": "putNode",
        "parameters": [{"$ref": "#/components/parameters/AliasOfLimit"}, {"$ref": "#/components/parameters/Nowhere"}],
        "requestBody": {"$ref": "#/components/requestBodies/NodeBody"}
      }
    }
  },
  "components": {
    "parameters": {
      "Id": {"name": "id", "in": "path", "required": true, "schema": {"type": "string"}},
      "Limit": {"name": "limit", "in": "query", "schema": {"$ref": "#/components/schemas/Count"}},
      "AliasOfLimit": {"$ref": "#/components/parameters/Limit"}
    },
    "requestBodies": {
      "NodeBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Node"}}}}
    },
    "schemas": {
      "Count": {"$ref": "#/components/schemas/Int"},
      "Int": {"type": "integer", "format": "int64"},
      "Node": {
        "type": "object",
        "required": ["name"],
        "properties": {
          "name": {"type": "string", "description": "the node's name"},
          "parent": {"$ref": "#/components/schemas/Node"},
          "children": {"type": "array", "items": {"$ref": "#/components/schemas/Node"}},
          "weight": {"$ref": "#/components/schemas/Count"},
          "loop": {"$ref": "#/components/schemas/LoopA"},
          "escaped": {"$ref": "#/paths/~1nodes~1%7Bid%7D/parameters/1/schema"}
        }
      },
      "LoopA": {"$ref": "#/components/schemas/LoopB"},
      "LoopB": {"$ref": "#/components/schemas/LoopA"}
    }
  }
})";

// Loads kRefDoc afresh for each test and keeps its one operation and that operation's body schema
// at hand.
class References : public ::testing::Test {
 protected:
  void SetUp() override {
    auto parsed = parseSwagger(kRefDoc);
    ASSERT_TRUE(parsed) << parsed.error().Text();
    // The spec goes into the member before any pointer is taken, because op_ points into the index
    // held by s_. Assigning s_ again later would leave op_ and node_ stale.
    s_ = std::move(*parsed);
    op_ = &s_.ops.at("/nodes/{id}").at("put");
    // The schema is two references away: the operation names requestBodies/NodeBody, whose JSON
    // content names schemas/Node. A fatal failure here keeps GoogleTest from running the test
    // body, so the tests may use node_ without checking it.
    node_ = bodySchema(s_, *op_);
    ASSERT_NE(node_, nullptr);
  }
  // Meant for properties that exist and resolve, as it returns the resolved schema by reference. A
  // property whose reference has no target must be read through Property() instead, as the test of
  // the reference cycle does.
  const Schema& Prop(const Schema& of, const char* name) {
    const SchemaRef* ref = of.Property(name);
    EXPECT_NE(ref, nullptr) << name;
    EXPECT_NE(ref->value, nullptr) << name;
    return *ref->value;
  }
  spec s_;
  const operation* op_ = nullptr;
  const Schema* node_ = nullptr;
};

TEST_F(References, ResolveParametersAndReferencesToReferences) {
  ASSERT_EQ(op_->item->Parameters().size(), 2u);
  EXPECT_EQ(op_->item->Parameters()[0].value->name, "id");
  ASSERT_EQ(op_->op->Parameters().size(), 2u);
  // The reference keeps the text as written while value is what the whole chain leads to:
  // AliasOfLimit leads to Limit, so the name is "limit".
  EXPECT_EQ(op_->op->Parameters()[0].ref, "#/components/parameters/AliasOfLimit");
  EXPECT_EQ(op_->op->Parameters()[0].value->name, "limit");
  EXPECT_EQ(op_->op->Parameters()[1].value, nullptr);  // dangling: contributes nothing
  // One query parameter is left: Nowhere has no target, and the path item's own two are a path and
  // a header parameter. Its type comes through two more references, from Count to Int, which gives
  // "integer".
  EXPECT_EQ(queryParamsOf(*op_), (std::vector<param>{{"limit", false, "integer", ""}}));
}

TEST_F(References, RecursiveSchemaIsOneSharedObject) {
  EXPECT_EQ(node_->required, std::vector<std::string>{"name"});
  EXPECT_EQ(Prop(*node_, "name").description, "the node's name");
  // Addresses are compared, not contents. Node refers to itself, so building a new object for each
  // reference would never end; both "parent" and the items of "children" must lead back to the one
  // object.
  EXPECT_EQ(&Prop(*node_, "parent"), node_);
  const Schema& children = Prop(*node_, "children");
  ASSERT_TRUE(children.items);
  EXPECT_EQ(children.items->value, node_);
  EXPECT_EQ(SchemaType(Prop(*node_, "weight")), "integer");
  EXPECT_EQ(Prop(*node_, "weight").format, "int64");
  // The reference is decoded in two ways: ~1 stands for a slash and %7B and %7D for braces, giving
  // the path /nodes/{id}. Index 1 of its parameters is "trace", whose schema is a string.
  EXPECT_EQ(SchemaType(Prop(*node_, "escaped")), "string");
  // A reference into an inline object shares the object built in place.
  EXPECT_EQ(&Prop(*node_, "escaped"), op_->item->Parameters()[1].value->schema->value);
}

// LoopA and LoopB refer only to each other, so there is no schema to reach. Resolving must stop
// and leave value null, with the written reference kept. This differs from Node, which refers to
// itself from inside a real object.
TEST_F(References, CycleOfBareReferencesStaysUnresolved) {
  const SchemaRef* loop = node_->Property("loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->ref, "#/components/schemas/LoopA");
  EXPECT_EQ(loop->value, nullptr);
}

TEST(ReferenceTargets, AreBuiltOnce) {
  auto s = parseSwagger(R"({"openapi":"3.0.0","paths":{"/a":{
      "post":{"requestBody":{"content":{"application/json":{"schema":{"$ref":"#/components/schemas/X"}}}}},
      "put":{"requestBody":{"content":{"application/json":{"schema":{"$ref":"#/components/schemas/X"}}}}}}},
      "components":{"schemas":{"X":{"type":"object"}}}})");
  ASSERT_TRUE(s) << s.error().Text();
  const auto& a = s->ops.at("/a");
  // Equal pointers show that both operations share one schema built from X. Comparing contents
  // would also pass if it were built twice.
  EXPECT_EQ(bodySchema(*s, a.at("post")), bodySchema(*s, a.at("put")));
}

TEST(Yaml, LoadsTheSameModelAsJson) {
  // The schema is anchored in the request body and used again by alias in the response. The key
  // "yes" is quoted because YAML 1.1 readers take the bare word for a boolean; it must arrive as a
  // property name.
  auto s = parseSwagger(R"(openapi: "3.0.0"
info: {title: t, version: "1"}
paths:
  /items:
    get:
      operationId: listItems
      parameters:
        - {name: limit, in: query, required: true, schema: {type: integer}}
        - {name: flag, in: query, schema: {type: boolean}, description: on or off}
    post:
      operationId: createItem
      requestBody:
        content:
          application/json:
            schema: &item
              type: object
              properties:
                count: {type: number}
                "yes": {type: boolean}
      responses:
        "201": {content: {application/json: {schema: *item}}}
)");
  ASSERT_TRUE(s) << s.error().Text();
  const auto& get = s->ops.at("/items").at("get");
  EXPECT_EQ(queryParamsOf(get),
            (std::vector<param>{{"limit", true, "integer", ""}, {"flag", false, "boolean", "on or off"}}));
  const Schema* body = bodySchema(*s, s->ops.at("/items").at("post"));
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->Property("yes"), nullptr);
  EXPECT_EQ(SchemaType(*body->Property("count")->value), "number");
}

TEST(Yaml, AliasBombIsRefusedNotExpanded) {
  std::string raw = "openapi: '3.0.0'\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level lists the one before ten times, so a0 holds 10 scalars, a1 holds 100 and a11 would
  // hold 10^12, from a text of a few hundred bytes. The valid paths added after the loop leave the
  // expansion as the reason to refuse.
  for (int i = 1; i < 12; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    raw += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev + "," + prev + "," + prev + "," + prev +
           "," + prev + "," + prev + "," + prev + "," + prev + "," + prev + "," + prev + "]\n";
  }
  raw += "paths: {/a: {get: {}}}\n";
  auto got = parseOpenAPI3(raw);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("specverb: parse openapi 3.x: yaml: ")) << got.error().Text();
}

// A few aliases of a large scalar would build far more than the text holds:
// counted in bytes, the expansion stops at the bound, and the refusal says so
// rather than taking the text for no description at all.
TEST(Yaml, AliasesOfALargeScalarAreBoundedInBytes) {
  const std::string big(64 * 1024, 'x');
  // Builds a document with one anchored scalar of 64 KiB and the given number of aliases to it.
  // The text itself barely grows with the count; what grows is the size written out.
  auto doc = [&](int copies) {
    std::string raw = "openapi: '3.0.0'\nbig: &b " + big + "\ncopies: [";
    for (int i = 0; i < copies; ++i) raw += i ? ", *b" : "*b";
    return raw + "]\npaths: {/a: {get: {}}}\n";
  };
  const uint64_t bound = 1024 * 1024;
  EXPECT_TRUE(YamlToJson(doc(10), bound)) << "640 KiB written out fits 1 MiB";
  // Twenty aliases of 64 KiB come to 1280 KiB, past the bound of 1024 KiB, while the ten above add
  // 640 KiB and fit.
  auto refused = YamlToJson(doc(20), bound);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(IsYamlLimit(refused.error()));
  EXPECT_EQ(refused.error().Text(), "aliases expand the document past 1 MiB, the most a description may take written out");
  // A plain syntax error must not count as a limit, or callers could not tell text that is too
  // large from text that is no YAML.
  EXPECT_FALSE(IsYamlLimit(YamlToJson("{ [ not yaml").error()));

  // At the default bound, the loader's own refusal.
  std::string raw = "openapi: '3.0.0'\nbig: &b " + std::string(1024 * 1024, 'x') + "\ncopies: [";
  // A hundred aliases of 1 MiB would write out 100 MiB, past the default of 64 MiB, from a text
  // only slightly over 1 MiB.
  for (int i = 0; i < 100; ++i) raw += i ? ", *b" : "*b";
  raw += "]\npaths: {/a: {get: {}}}\n";
  auto got = parseSwagger(raw);
  ASSERT_FALSE(got);
  // The refusal must come through parseSwagger with its own wording, not as the
  // unrecognized-version message that unreadable text gets.
  EXPECT_EQ(got.error().Text(),
            "specverb: yaml: aliases expand the document past 64 MiB, the most a description may take written out");
}

TEST(Yaml, SelfReferringAliasFailsCleanly) {
  // The anchor's value contains an alias to itself, so following it blindly would never end. The
  // point is that the call returns; if it succeeds, the one path must be indexed.
  auto got = parseOpenAPI3("openapi: '3.0.0'\nx: &a {y: *a}\npaths: {/a: {get: {}}}\n");
  // Whether the library accepts it or not, nothing loops.
  if (got) {
    EXPECT_EQ(got->ops.size(), 1u);
  }
}

TEST(Yaml, DeepNestingFailsCleanly) {
  // The 5000 brackets are balanced, so the text isn't cut short. The call has to come back with an
  // error instead of recursing until the stack runs out.
  std::string raw = "openapi: '3.0.0'\npaths: " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  EXPECT_FALSE(parseOpenAPI3(raw));
}

}  // namespace
}  // namespace ostrel::openapi
