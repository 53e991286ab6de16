// Swagger 2.0 documents as the index sees them after the upgrade to 3.x.
#include <gtest/gtest.h>

#include "openapi/params.h"
#include "openapi/spec.h"

namespace ostrel::openapi {
namespace {

// One document for the whole fixture. It shows consumes missing, filled and empty at operation
// level, parameters given inline and by reference, and a schema, CreateItem, that refers to itself
// through parent.
constexpr char kDoc[] = R"({
  "swagger": "2.0",
  "info": {"title": "t", "version": "1"},
  "host": "example.test",
  "basePath": "/api",
  "consumes": ["application/json", "text/plain"],
  "paths": {
    "/items": {
      "parameters": [{"$ref": "#/parameters/pageParam"}],
      "get": {
        "operationId": "listItems",
        "parameters": [
          {"name": "state", "in": "query", "type": "string", "enum": ["open", "closed"], "description": "which"},
          {"name": "ids", "in": "query", "type": "array", "items": {"type": "integer"}, "collectionFormat": "multi"},
          {"name": "since", "in": "query", "type": "string", "format": "date-time"}
        ]
      },
      "post": {
        "operationId": "createItem",
        "parameters": [{"name": "body", "in": "body", "required": true, "schema": {"$ref": "#/definitions/CreateItem"}}]
      }
    },
    "/items/{id}": {
      "patch": {
        "operationId": "editItem",
        "consumes": ["application/merge-patch+json"],
        "parameters": [
          {"name": "id", "in": "path", "required": true, "type": "integer", "format": "int64"},
          {"$ref": "#/parameters/itemBody"}
        ]
      }
    },
    "/items/{id}/assets": {
      "post": {
        "operationId": "uploadAsset",
        "consumes": ["multipart/form-data", "application/octet-stream"],
        "parameters": [
          {"name": "id", "in": "path", "required": true, "type": "integer"},
          {"name": "name", "in": "query", "type": "string"},
          {"name": "attachment", "in": "formData", "type": "file", "required": true, "description": "the file"},
          {"name": "note", "in": "formData", "type": "string", "description": "a note"},
          {"name": "tags", "in": "formData", "type": "array", "items": {"type": "string"}}
        ]
      }
    },
    "/plain-form": {
      "post": {
        "operationId": "plainForm",
        "consumes": [],
        "parameters": [{"name": "q", "in": "formData", "type": "string"}]
      }
    }
  },
  "parameters": {
    "pageParam": {"name": "page", "in": "query", "type": "integer", "description": "page number"},
    "itemBody": {"name": "body", "in": "body", "schema": {"$ref": "#/definitions/EditItem"}}
  },
  "definitions": {
    "CreateItem": {
      "type": "object",
      "required": ["title"],
      "properties": {
        "title": {"type": "string"},
        "labels": {"type": "array", "items": {"type": "integer", "format": "int64"}, "description": "list of label ids"},
        "owner": {"$ref": "#/definitions/User"},
        "parent": {"$ref": "#/definitions/CreateItem"}
      }
    },
    "EditItem": {"type": "object", "properties": {"title": {"type": "string", "x-nullable": true}}},
    "User": {"type": "object", "properties": {"login": {"type": "string"}}}
  }
})";

// Each test parses kDoc afresh into its own s_, so references returned by Op and Body stay valid
// until that test ends. When the ASSERT in SetUp fails, gtest does not run the test body, so no
// test looks up a path in an unfilled index.
class Swagger2 : public ::testing::Test {
 protected:
  void SetUp() override {
    auto parsed = parseSwagger(kDoc);
    ASSERT_TRUE(parsed) << parsed.error().Text();
    s_ = std::move(*parsed);
  }
  // Paths are keyed as written under "paths", without the basePath "/api", and methods are keyed
  // in lower case.
  const operation& Op(const char* path, const char* method) { return s_.ops.at(path).at(method); }
  const RequestBody& Body(const char* path, const char* method) {
    const auto& rb = Op(path, method).op->RequestBody();
    // gtest's ASSERT macros need a function that returns void, hence EXPECT. Callers should name
    // only operations that have a request body.
    EXPECT_TRUE(rb && rb->value);
    return *rb->value;
  }
  // Returns the media types in stored order, which the comparisons in these tests therefore pin.
  static std::vector<std::string> Keys(const Content& content) {
    std::vector<std::string> keys;
    for (const auto& [key, media] : content) keys.push_back(key);
    return keys;
  }
  spec s_;
};

TEST_F(Swagger2, KeepsPathsAndOperationIds) {
  // Only the major version is pinned, so the upgrade may target any 3.x release.
  EXPECT_EQ(s_.doc->openapi.substr(0, 2), "3.");
  EXPECT_EQ(Op("/items", "get").operationID, "listItems");
  // The lookup key is "patch", while op.method holds the upper-case form.
  EXPECT_EQ(Op("/items/{id}", "patch").method, "PATCH");
  EXPECT_EQ(s_.ops.size(), 4u);
}

TEST_F(Swagger2, QueryParametersGetSchemas) {
  // The path item's page parameter, reached through a reference, comes before the operation's own.
  // The array parameter ids is left out of the result, just as the array field tags is left out of
  // the form parameters further down.
  EXPECT_EQ(queryParamsOf(Op("/items", "get")), (std::vector<param>{
                                                    {"page", false, "integer", "page number"},
                                                    {"state", false, "string", "which"},
                                                    {"since", false, "string", ""},
                                                }));
  // Parameters() on the operation holds only its own list, without page from the path item: state
  // is 0, ids is 1 and since is 2. The format has to be read here because the expected param
  // values above carry only a name, a required mark, a type and a description.
  const Parameter* since = Op("/items", "get").op->Parameters()[2].value;
  EXPECT_EQ(since->schema->value->format, "date-time");
}

TEST_F(Swagger2, BodyParameterGoesUnderTheDocumentsConsumes) {
  const RequestBody& body = Body("/items", "post");
  EXPECT_TRUE(body.required);
  // The post operation has no consumes of its own, so the body is listed under both media types of
  // the document.
  EXPECT_EQ(Keys(body.content), (std::vector<std::string>{"application/json", "text/plain"}));
  const Schema* schema = bodySchema(s_, Op("/items", "post"));
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->required, std::vector<std::string>{"title"});
  const Schema& labels = *schema->Property("labels")->value;
  EXPECT_EQ(labels.description, "list of label ids");
  EXPECT_EQ(SchemaType(*labels.items->value), "integer");
  // The reference text is rewritten from "#/definitions/User" to the place where 3.x keeps
  // schemas, and value still leads to the resolved schema.
  EXPECT_EQ(schema->Property("owner")->ref, "#/components/schemas/User");
  EXPECT_NE(schema->Property("owner")->value->Property("login"), nullptr);
  // Pointers are compared, not contents: parent leads back to the same Schema object as the body.
  // Code that follows properties through value must therefore limit its depth or remember where it
  // has been.
  EXPECT_EQ(schema->Property("parent")->value, schema);
}

TEST_F(Swagger2, OperationConsumesWinAndSharedBodyParametersAreFollowed) {
  const RequestBody& body = Body("/items/{id}", "patch");
  // The operation's list replaces the document's and is not merged with it, so application/json is
  // gone here.
  EXPECT_EQ(Keys(body.content), std::vector<std::string>{"application/merge-patch+json"});
  // Not one of the JSON media types: the operation has no JSON body schema.
  EXPECT_EQ(bodySchema(s_, Op("/items/{id}", "patch")), nullptr);
  // The schema is taken straight from the content entry because bodySchema gives nothing for this
  // media type. It came through two references: the shared parameter itemBody and the definition
  // EditItem.
  const Schema* edit = body.content[0].second.schema->value;
  ASSERT_NE(edit, nullptr);
  // The Swagger 2.0 extension x-nullable ends up as the schema's own nullable flag.
  EXPECT_TRUE(edit->Property("title")->value->nullable);
}

TEST_F(Swagger2, FormFieldsBecomeOneObjectWithBinaryFiles) {
  const RequestBody& body = Body("/items/{id}/assets", "post");
  // The operation lists multipart/form-data first, but the upgraded content has
  // application/octet-stream first, so the order of consumes is not kept.
  EXPECT_EQ(Keys(body.content), (std::vector<std::string>{"application/octet-stream", "multipart/form-data"}));
  const Schema* form = FindMediaType(body.content, "multipart/form-data")->schema->value;
  EXPECT_EQ(form->types, std::vector<std::string>{"object"});
  // A required mark on a single form field moves into the required list of the object that now
  // holds the fields.
  EXPECT_EQ(form->required, std::vector<std::string>{"attachment"});
  EXPECT_EQ(form->Property("attachment")->value->format, "binary");
  // The file field is turned back from its binary format to the type "file", and the array field
  // tags is left out.
  EXPECT_EQ(formParamsOf(Op("/items/{id}/assets", "post")), (std::vector<param>{
                                                                 {"attachment", true, "file", "the file"},
                                                                 {"note", false, "string", "a note"},
                                                             }));
  // Only the query parameter name appears. The path parameter id belongs neither here nor in the
  // form.
  EXPECT_EQ(queryParamsOf(Op("/items/{id}/assets", "post")), (std::vector<param>{{"name", false, "string", ""}}));
}

TEST_F(Swagger2, FormWithoutAnyConsumesDefaultsToUrlEncoded) {
  // An empty list names nothing, so the document's list applies; it holds
  // no form type, and the fields are still placed under what it names.
  const RequestBody& body = Body("/plain-form", "post");
  EXPECT_EQ(Keys(body.content), (std::vector<std::string>{"application/json", "text/plain"}));
  // This document has no consumes at either level, which is the one case where the default
  // applies. Its operation also has no operationId, and parsing must accept that.
  auto bare = parseSwagger(R"({"swagger":"2.0","paths":{"/f":{"post":{"parameters":[
      {"name":"q","in":"formData","type":"string"}]}}}})");
  ASSERT_TRUE(bare) << bare.error().Text();
  EXPECT_EQ(Keys(bare->ops.at("/f").at("post").op->RequestBody()->value->content),
            std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(formParamsOf(bare->ops.at("/f").at("post")), (std::vector<param>{{"q", false, "string", ""}}));
}

}  // namespace
}  // namespace ostrel::openapi
