// Finding the node a local reference ("#/components/schemas/Issue") names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "openapi/dom.h"

namespace ostrel::openapi {

// The node named by a reference inside the same document, or nullptr when the
// reference is external, malformed or leads nowhere. The fragment may be
// percent-encoded; "~1" and "~0" stand for "/" and "~".
const dom::Node* ResolveLocalRef(const dom::Node& root, std::string_view ref);
// The tokens of a local reference's pointer, decoded; nothing when the
// reference is external or malformed.
std::optional<std::vector<std::string>> LocalRefTokens(std::string_view ref);
// The node the tokens name below `node`, or nullptr.
const dom::Node* ResolveTokens(const dom::Node& node, std::span<const std::string> tokens);
const json::Value* ResolveLocalRef(const json::Value& root, std::string_view ref);

}  // namespace ostrel::openapi
