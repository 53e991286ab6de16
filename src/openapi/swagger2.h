// Upgrading a Swagger 2.0 document to OpenAPI 3.0 as a JSON-to-JSON rewrite,
// so the 3.x loader reads both.
#pragma once

#include <memory>

#include "base/error.h"
#include "json/value.h"
#include "openapi/document_builder.h"
#include "openapi/dom.h"

namespace ostrel::openapi {

// Paths and operationIds stay as they are. A `body` parameter becomes the
// request body under each consumed media type; `formData` parameters become one
// object schema (file fields as binary strings) under each consumed media type.
// `definitions`, shared `parameters` and `responses` move under `components`,
// and references to them follow. Refuses an operation with two body
// parameters, or with body and form parameters together.
Result<json::Value> ConvertSwagger2(const dom::Node& doc);

// What ConvertSwagger2 refuses, found without converting anything.
Status CheckSwagger2(const dom::Node& doc);

// The document ConvertSwagger2 makes of `tree`, upgraded one piece at a time
// as it is read: loading a large description costs its index, and each
// operation a policy uses is upgraded when first read. `tree` must pass
// CheckSwagger2.
std::unique_ptr<DocumentSource> Swagger2Source(dom::Tree tree);

}  // namespace ostrel::openapi
