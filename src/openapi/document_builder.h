// Turning a decoded OpenAPI 3.x tree into the Document model.
#pragma once

#include <memory>

#include "base/error.h"
#include "openapi/document.h"

namespace ostrel::openapi {

// Builds the model and resolves every local reference it meets. Fails only when
// the tree is not an object; members of the wrong kind count as absent.
Result<std::shared_ptr<const Document>> BuildDocument(dom::Tree tree);

}  // namespace ostrel::openapi
