// Finding the node a local reference ("#/components/schemas/Issue") names.
#pragma once

#include <string_view>

#include "json/value.h"
#include "openapi/dom.h"

namespace ostrel::openapi {

// The node named by a reference inside the same document, or nullptr when the
// reference is external, malformed or leads nowhere. The fragment may be
// percent-encoded; "~1" and "~0" stand for "/" and "~".
const dom::Node* ResolveLocalRef(const dom::Node& root, std::string_view ref);
const json::Value* ResolveLocalRef(const json::Value& root, std::string_view ref);

}  // namespace ostrel::openapi
