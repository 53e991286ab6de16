// Turning a decoded description into the Document model: the index of its
// operations at once, and each operation's inputs when first asked for.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "base/error.h"
#include "openapi/document.h"

namespace ostrel::openapi {

// Where the OpenAPI 3.x form of a description's objects comes from: the
// description itself, or a Swagger 2.0 one upgraded piece by piece.
class DocumentSource {
 public:
  virtual ~DocumentSource() = default;

  // The tree as the description writes it; its `paths` are indexed.
  virtual const dom::Node& Root() const = 0;
  // The document's `openapi` member in its 3.x form.
  virtual std::string OpenAPI() const = 0;
  // The lower-case methods a path item may declare, in byte order.
  virtual std::span<const std::string_view> Methods() const = 0;
  // Whether a path item written as a `$ref` stands for what it names.
  virtual bool FollowsItemReferences() const = 0;

  // The 3.x form of a path item's `parameters`, nullptr for none.
  virtual const dom::Node* PathParameters(std::string_view path, const dom::Node& item) = 0;
  // The 3.x form of one operation object, nullptr for none.
  virtual const dom::Node* Operation(std::string_view path, std::string_view method, const dom::Node& item,
                                     const dom::Node& op) = 0;
  // The node a local reference of the 3.x form names, nullptr for none.
  virtual const dom::Node* Target(std::string_view ref) = 0;
};

// The index of the source's description: every path item, operation and
// operationId. Nothing else is read until an operation's inputs are asked
// for; then they are built and every local reference they reach resolved.
// Fails only when the description is not an object; members of the wrong
// kind count as absent.
Result<std::shared_ptr<const Document>> IndexDocument(std::unique_ptr<DocumentSource> source);

// IndexDocument over an OpenAPI 3.x tree as written.
Result<std::shared_ptr<const Document>> BuildDocument(dom::Tree tree);

}  // namespace ostrel::openapi
