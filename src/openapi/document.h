// The loaded OpenAPI 3.x document: the few objects the command surface reads
// (paths, operations, parameters, request bodies, schemas), with every internal
// reference already resolved. A reference keeps its text and points at the one
// shared object it names, so a schema that refers to itself is a cycle of
// pointers, never an endless copy.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/dom.h"

namespace ostrel::openapi {

// A place where the document may write either an inline object or a `$ref`.
// `Value` is null when the reference does not resolve (external, dangling or a
// cycle of bare references); such entries simply contribute nothing.
template <class T>
struct Reference {
  std::string Ref;  // the `$ref` text; empty for an inline object
  const T* Value = nullptr;
};

struct Schema;
using SchemaRef = Reference<Schema>;

struct Schema {
  // 3.0 gives at most one name; 3.1 may list several, "null" among them.
  std::vector<std::string> Types;
  std::string Format;
  std::string Description;
  bool Nullable = false;
  bool WriteOnly = false;
  std::vector<std::string> Required;
  // Sorted by name in byte order.
  std::vector<std::pair<std::string, SchemaRef>> Properties;
  std::optional<SchemaRef> Items;

  const SchemaRef* Property(std::string_view name) const;
};

// The schema's type: the first listed name that is not "null"; empty when
// there is none.
std::string_view SchemaType(const Schema& schema);

// Values typed for such a property are secrets (writeOnly, or format
// "password"): they are sent but never shown in a dry run or the audit log.
bool IsSecretSchema(const Schema& schema);

struct MediaType {
  std::optional<SchemaRef> Schema;
};

// Media types by their exact key, sorted in byte order.
using Content = std::vector<std::pair<std::string, MediaType>>;
const MediaType* FindMediaType(const Content& content, std::string_view key);

struct Parameter {
  std::string Name;
  std::string In;  // query, path, header, cookie
  std::string Description;
  bool Required = false;
  std::optional<SchemaRef> Schema;  // absent when the parameter uses `content`
};
using ParameterRef = Reference<Parameter>;

struct RequestBody {
  bool Required = false;
  openapi::Content Content;
};
using RequestBodyRef = Reference<RequestBody>;

struct OperationObject {
  std::string OperationID;
  std::vector<ParameterRef> Parameters;
  std::optional<RequestBodyRef> RequestBody;
};

struct PathItem {
  std::vector<ParameterRef> Parameters;
  // Lower-case method -> operation, in byte order of the method.
  std::vector<std::pair<std::string, OperationObject>> Operations;
};

struct Info {
  std::string Version;
};

// Owns the decoded JSON tree and every object built from it. Not copyable:
// the objects point into each other and into the tree.
struct Document {
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string OpenAPI;  // the `openapi` member; empty when absent or not text
  openapi::Info Info;
  // Path template -> item, in byte order of the template.
  std::vector<std::pair<std::string, PathItem>> Paths;

  dom::Tree Tree;
  // Storage for objects reached through references or nested in schemas;
  // deques keep their addresses stable while the document is built.
  std::deque<Schema> SchemaStore;
  std::deque<Parameter> ParameterStore;
  std::deque<RequestBody> RequestBodyStore;
};

}  // namespace ostrel::openapi
