// Upgrading a Swagger 2.0 document to OpenAPI 3.0 as a JSON-to-JSON rewrite,
// so the 3.x loader reads both.
#pragma once

#include "base/error.h"
#include "json/value.h"
#include "openapi/dom.h"

namespace ostrel::openapi {

// Paths and operationIds stay as they are. A `body` parameter becomes the
// request body under each consumed media type; `formData` parameters become one
// object schema (file fields as binary strings) under each consumed media type.
// `definitions`, shared `parameters` and `responses` move under `components`,
// and references to them follow. Refuses an operation with two body
// parameters, or with body and form parameters together.
Result<json::Value> ConvertSwagger2(const dom::Node& doc);

}  // namespace ostrel::openapi
