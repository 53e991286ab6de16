// The loaded OpenAPI 3.x document: the few objects the command surface reads
// (paths, operations, parameters, request bodies, schemas), with the internal
// references of each operation resolved when the operation is first read. A
// reference keeps its text and points at the one shared object it names, so a
// schema that refers to itself is a cycle of pointers, never an endless copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/dom.h"

namespace ostrel::openapi {

// A place where the document may write either an inline object or a `$ref`.
// `value` is null when the reference does not resolve (external, dangling or a
// cycle of bare references); such entries simply contribute nothing.
template <class T>
struct Reference {
  std::string ref;  // the `$ref` text; empty for an inline object
  const T* value = nullptr;
};

struct Schema;
using SchemaRef = Reference<Schema>;

struct Schema {
  // 3.0 gives at most one name; 3.1 may list several, "null" among them.
  std::vector<std::string> types;
  std::string format;
  std::string description;
  bool nullable = false;
  bool write_only = false;
  std::vector<std::string> required;
  // Sorted by name in byte order.
  std::vector<std::pair<std::string, SchemaRef>> properties;
  std::optional<SchemaRef> items;
  // As the description writes them, for those who present the input
  // (dom::ToValue); nullptr when absent.
  const dom::Node* enum_values = nullptr;
  const dom::Node* default_value = nullptr;

  const SchemaRef* Property(std::string_view name) const;
};

// The schema's type: the first listed name that is not "null"; empty when
// there is none.
std::string_view SchemaType(const Schema& schema);

// Values typed for such a property are secrets (writeOnly, or format
// "password"): they are sent but never shown in a dry run or the audit log.
bool IsSecretSchema(const Schema& schema);

struct MediaType {
  std::optional<SchemaRef> schema;
};

// Media types by their exact key, sorted in byte order.
using Content = std::vector<std::pair<std::string, MediaType>>;
const MediaType* FindMediaType(const Content& content, std::string_view key);

struct Parameter {
  std::string name;
  std::string in;  // query, path, header, cookie
  std::string description;
  bool required = false;
  std::optional<SchemaRef> schema;  // absent when the parameter uses `content`
};
using ParameterRef = Reference<Parameter>;

struct RequestBody {
  bool required = false;
  openapi::Content content;
};
using RequestBodyRef = Reference<RequestBody>;

struct Document;
struct PathItem;

// What an operation or a path item takes as input, once read, and, for an
// operation, what the description says it does.
struct Inputs {
  std::vector<ParameterRef> parameters;
  std::optional<RequestBodyRef> request_body;
  std::string_view summary;
  std::string_view description;
};

// An operation of the index. Its parameters and request body are read from
// the description, with their references resolved, the first time either is
// asked for: a policy uses a few operations of a description that may hold
// thousands.
struct OperationObject {
  std::string_view operation_id;  // empty when the description gives none

  const std::vector<ParameterRef>& Parameters() const;
  const std::optional<RequestBodyRef>& RequestBody() const;
  // The operation's `summary` and `description`; empty when absent.
  std::string_view Summary() const;
  std::string_view Description() const;

 private:
  friend class DocumentReader;
  const Inputs& Read() const;

  const Document* doc_ = nullptr;
  const PathItem* item_ = nullptr;
  std::string_view method_;
  const dom::Node* node_ = nullptr;  // as the description writes it
  mutable const Inputs* inputs_ = nullptr;  // once read
};

using Operations = std::vector<std::pair<std::string_view, OperationObject>>;

// A path item of the index. Its operations are read the first time they are
// asked for (grant resolution looks at those of the few paths whose template
// fits), its parameters likewise.
struct PathItem {
  // Lower-case method -> operation, in byte order of the method.
  const openapi::Operations& Operations() const;
  const std::vector<ParameterRef>& Parameters() const;

 private:
  friend class DocumentReader;

  const Document* doc_ = nullptr;
  std::string_view path_;
  const dom::Node* written_ = nullptr;  // as the description writes it
  mutable const dom::Node* node_ = nullptr;  // what it stands for, once its operations are read
  mutable const openapi::Operations* operations_ = nullptr;  // once read
  mutable const Inputs* inputs_ = nullptr;  // once read
};

struct Info {
  std::string version;
};

class DocumentReader;

// The index of a loaded description and what has been read from it so far.
// Not copyable: the objects point into each other and into the description.
struct Document {
  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  std::string openapi;  // the `openapi` member; empty when absent or not text
  openapi::Info info;
  // Path template -> item, in byte order of the template. Texts are views
  // of the description, which the document keeps.
  std::vector<std::pair<std::string_view, PathItem>> paths;

  // Owns the description and every object read from it.
  std::unique_ptr<DocumentReader> reader;
};

}  // namespace ostrel::openapi
