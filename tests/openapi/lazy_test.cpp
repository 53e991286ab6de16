// Descriptions are read as they are used: the index at load time, each
// operation's inputs when first asked for, a Swagger 2.0 one upgraded piece
// by piece. Whatever is read, in whatever order, must be what the whole
// upgrade and a full reading give; and nothing the loader would refuse may
// slip through because it was never read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/params.h"
#include "openapi/prepared.h"
#include "openapi/reading.h"
#include "openapi/spec.h"
#include "openapi/testing.h"

namespace ostrel::openapi {
namespace {

using testing::EveryInput;

// What the upgrade has to get right, beyond the forge's own description:
// shared parameters and bodies, inherited body and form parameters, file
// fields, x-nullable, media types from the document and the operation, and
// references to places other than the shared components.
constexpr char kEdges[] = R"({
  "swagger": "2.0",
  "info": {"title": "edges", "version": "7"},
  "consumes": ["application/json"],
  "paths": {
    "/a/{id}": {
      "parameters": [
        {"$ref": "#/parameters/Id"},
        {"name": "shared", "in": "body", "schema": {"$ref": "#/definitions/Thing"}},
        {"$ref": "#/parameters/Missing"}
      ],
      "put": {"operationId": "putA", "parameters": [{"name": "q", "in": "query", "type": "boolean", "x-nullable": true}]},
      "patch": {"operationId": "patchA", "parameters": [{"name": "shared", "in": "body", "schema": {"type": "object",
                "properties": {"n": {"type": "number", "x-nullable": true, "nullable": false}}}}]}
    },
    "/a/{id}/files": {
      "parameters": [{"$ref": "#/parameters/Id"}, {"name": "note", "in": "formData", "type": "string"}],
      "post": {"operationId": "postA", "consumes": ["multipart/form-data"], "parameters": [
        {"$ref": "#/parameters/Upload"}, {"name": "note", "in": "formData", "type": "integer"}]},
      "put": {"operationId": "putFiles"}
    },
    "/b": {
      "get": {"operationId": "getB", "parameters": [
        {"$ref": "#/paths/~1a~1%7Bid%7D/put/parameters/0"},
        {"name": "list", "in": "query", "type": "array", "items": {"type": "string"}, "collectionFormat": "csv"},
        {"name": "secret", "in": "header", "type": "string"}]},
      "delete": {"parameters": [{"$ref": "#/parameters/Id"}]},
      "post": {"operationId": "postB", "consumes": [], "parameters": [
        {"name": "f", "in": "formData", "type": "file"}, {"name": "pw", "in": "formData", "type": "string", "format": "password"}]}
    },
    "/c": {"$ref": "#/paths/~1b"},
    "/d": {
      "post": {"operationId": "postD", "parameters": [{"name": "b", "in": "body",
               "schema": {"$ref": "#/definitions/Thing/properties/child"}}]}
    }
  },
  "parameters": {
    "Id": {"name": "id", "in": "path", "required": true, "type": "integer", "format": "int64", "description": "the id"},
    "Upload": {"name": "upload", "in": "formData", "type": "file", "required": true},
    "Body": {"name": "b", "in": "body", "schema": {}}
  },
  "definitions": {
    "Thing": {"type": "object", "required": ["name"], "properties": {
      "name": {"type": "string", "description": "its name"},
      "kind": {"type": "file"},
      "tags": {"type": "array", "items": {"$ref": "#/definitions/Tag"}},
      "child": {"$ref": "#/definitions/Thing"}}},
    "Tag": {"type": "string", "x-nullable": true}
  }
})";

// Definitions named like the keywords the upgrade rewrites are upgraded as
// the whole document upgrades them.
constexpr char kKeywordNames[] = R"({
  "swagger": "2.0",
  "paths": {"/k": {"post": {"operationId": "postK", "parameters": [
    {"name": "b", "in": "body", "schema": {"$ref": "#/definitions/x-nullable"}}]}}},
  "definitions": {"x-nullable": {"type": "object", "properties": {"a": {"type": "string"}}},
                  "nullable": {"type": "integer"}, "type": "file"}
})";

TEST(LazyLoading, UpgradingPieceByPieceGivesTheWholeUpgrade) {
  for (const std::string& raw : {testing::ForgeBytes(), std::string(kEdges), std::string(kKeywordNames)}) {
    auto upgraded = UpgradedSwagger2Text(raw);
    ASSERT_TRUE(upgraded);
    auto lazy = parseSwagger(raw);
    auto whole = parseSwagger(*upgraded);
    ASSERT_TRUE(lazy) << lazy.error().Text();
    ASSERT_TRUE(whole) << whole.error().Text();
    EXPECT_EQ(lazy->doc->openapi, whole->doc->openapi);
    EXPECT_EQ(lazy->doc->info.version, whole->doc->info.version);
    ASSERT_EQ(lazy->ops.size(), whole->ops.size());
    EXPECT_EQ(EveryInput(*lazy, false), EveryInput(*whole, false));
  }
}

TEST(LazyLoading, WhatIsReadDoesNotDependOnTheOrder) {
  for (const std::string& raw : {testing::ForgeBytes(), testing::SignozBytes(), std::string(kEdges)}) {
    auto forward = parseSwagger(raw);
    auto backward = parseSwagger(raw);
    ASSERT_TRUE(forward && backward);
    EXPECT_EQ(EveryInput(*forward, false), EveryInput(*backward, true));
  }
}

// Through a prepared index, every operation reads as it reads from the whole
// text, in either order: for Swagger 2.0 descriptions as written (as an
// override file gives them) and as the build upgrades them, and for 3.x ones.
TEST(LazyLoading, ThroughAPreparedIndexEveryOperationReadsAsFromTheWholeText) {
  for (const std::string& raw : {testing::ForgeBytes(), testing::SignozBytes(), std::string(kEdges),
                                 std::string(kKeywordNames)}) {
    std::vector<std::string> texts = {raw};
    if (auto upgraded = UpgradedSwagger2Text(raw)) texts.push_back(*upgraded);
    for (const auto& text : texts) {
      auto index = PrepareIndex(text);
      ASSERT_TRUE(index) << text.substr(0, 60);
      EXPECT_TRUE(CheckPrepared(text, *index)) << CheckPrepared(text, *index).error().Text();
      auto whole = parseSwagger(text);
      auto prepared = ParsePrepared(PreparedInMemory(text, *index));
      ASSERT_TRUE(whole && prepared);
      EXPECT_EQ(EveryInput(*prepared, true), EveryInput(*whole, false));
    }
  }
}

// A fault in a part of the description no policy reads still stops the load.
TEST(LazyLoading, FaultsInPartsNeverReadStillRefuse) {
  std::string broken = testing::SignozBytes();
  size_t at = broken.rfind("\"description\": \"");
  ASSERT_NE(at, std::string::npos);
  broken.insert(at + 16, "\\q");  // an escape neither JSON nor YAML knows, near the end
  auto loaded = parseSwagger(broken);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().Text(), "specverb: unrecognized spec version (want swagger 2.x or openapi 3.x)");

  std::string twoBodies = kEdges;
  twoBodies.replace(twoBodies.find(R"("/d": {)"), 7,
                    R"("/e": {"put": {"parameters": [{"$ref": "#/parameters/Body"}, {"name": "c", "in": "body"}]}}, "/d": {)");
  auto refused = parseSwagger(twoBodies);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "specverb: upgrade swagger 2.0 to openapi 3.x: PUT /e: operation has more than one body parameter");

  // Nor is an index prepared for either, so that loading reports the fault.
  EXPECT_FALSE(PrepareIndex(broken));
  EXPECT_FALSE(PrepareIndex(twoBodies));
}

}  // namespace
}  // namespace ostrel::openapi
