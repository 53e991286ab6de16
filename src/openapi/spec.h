// The operation index of one API description: path template -> lower-case
// method -> operation, built from a Swagger 2.0 or OpenAPI 3.x document.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "openapi/document.h"

namespace ostrel::openapi {

struct operation {
  std::string operationID;  // empty when the description gives none
  std::string method;       // upper case: GET, PATCH, ...
  std::string path;         // the template, as the outer key of the index
  const PathItem* item = nullptr;
  const OperationObject* op = nullptr;
};

struct spec {
  // A path item without operations still has its (empty) inner map.
  std::map<std::string, std::map<std::string, operation>> ops;
  // Owns everything `item` and `op` point into.
  std::shared_ptr<const Document> doc;
};

struct sniffResult {
  bool isV3 = false;
  bool loaded = false;
};

// Either version: detects it and dispatches to parseOpenAPI3 or parseSwagger2.
Result<spec> parseSwagger(std::string_view raw);
// 2 or 3.
Result<int> detectSpecVersion(std::string_view raw);
sniffResult sniffOpenAPI3(std::string_view raw);
// JSON, else YAML.
Result<spec> parseOpenAPI3(std::string_view raw);
// JSON only.
Result<spec> parseSwagger2(std::string_view raw);
spec newSpec(std::shared_ptr<const Document> doc);

// For descriptions embedded at build time: the OpenAPI 3 JSON text that
// parseSwagger reads as the same spec as `raw`, when `raw` is a Swagger 2.0
// JSON document that upgrades and indexes cleanly. Nothing otherwise, so that
// any fault is still reported when the description is loaded.
std::optional<std::string> upgradedSwagger2Text(std::string_view raw);

struct foundOp {
  std::string method;
  std::string path;
  const operation* op = nullptr;
};

// The operation with exactly this operationId (case-sensitive).
Result<foundOp> findOp(const spec& s, std::string_view operationID);

}  // namespace ostrel::openapi
