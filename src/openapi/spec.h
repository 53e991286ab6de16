// The operation index of one API description: path template -> lower-case
// method -> operation, built from a Swagger 2.0 or OpenAPI 3.x document.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "openapi/document.h"

namespace ostrel::openapi {

// Its texts are views of the description, which the index keeps alive
// (`doc`): a large description is indexed without a copy of each name.
struct operation {
  std::string_view operationID;  // empty when the description gives none
  std::string_view method;       // upper case: GET, PATCH, ...
  std::string_view path;         // the template, as the outer key of the index
  const PathItem* item = nullptr;
  const OperationObject* op = nullptr;
};

struct spec;
// The index of a loaded document (declared here: MethodMap befriends it).
spec newSpec(std::shared_ptr<const Document> doc);

// A map kept as one run of pairs sorted by key: the index is built once, in
// key order, and only read after, so a description's thousands of entries
// cost one allocation per level rather than one each.
template <class V>
class SortedMap {
 public:
  using value_type = std::pair<std::string_view, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator find(std::string_view key) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const value_type& item, std::string_view k) { return item.first < k; });
    return it != items_.end() && it->first == key ? it : items_.end();
  }
  // As std::map::at: out_of_range for a missing key.
  const V& at(std::string_view key) const {
    auto it = find(key);
    if (it == items_.end()) throw std::out_of_range("SortedMap::at");
    return it->second;
  }

  // Building: keys come in strictly ascending order.
  void reserve(size_t n) { items_.reserve(n); }
  V& append(std::string_view key, V value) { return items_.emplace_back(key, std::move(value)).second; }

 private:
  std::vector<value_type> items_;
};

// The operations of one path item by lower-case method, read the first time
// anything of them is asked for: grant resolution looks at the methods of the
// few paths whose template fits, and a description may hold thousands.
class MethodMap {
 public:
  using value_type = SortedMap<operation>::value_type;
  using const_iterator = SortedMap<operation>::const_iterator;

  const_iterator begin() const { return Read().begin(); }
  const_iterator end() const { return Read().end(); }
  size_t size() const { return Read().size(); }
  bool empty() const { return Read().empty(); }
  const_iterator find(std::string_view key) const { return Read().find(key); }
  const operation& at(std::string_view key) const { return Read().at(key); }

 private:
  friend spec newSpec(std::shared_ptr<const Document> doc);
  const SortedMap<operation>& Read() const;

  std::string_view path_;
  const PathItem* item_ = nullptr;
  mutable bool read_ = false;
  mutable SortedMap<operation> ops_;
};

struct spec {
  // Path template -> lower-case method -> operation. A path item without
  // operations still has its (empty) inner map.
  SortedMap<MethodMap> ops;
  // Owns everything the index points into.
  std::shared_ptr<const Document> doc;
};

struct SniffResult {
  bool is_v3 = false;
  bool loaded = false;
};

// Loads a description of either version, Swagger 2.0 or OpenAPI 3.x: a JSON
// text is decoded once and loaded as the version it declares (LoadJsonTree),
// any other text as YAML (ParseYaml). The outcome is that of
// detectSpecVersion followed by parseOpenAPI3 or parseSwagger2.
Result<spec> parseSwagger(std::string_view raw);
// parseSwagger for bytes the index may take over instead of copying them: a
// description of megabytes is then not copied at every start.
Result<spec> ParseSwaggerKeeping(std::string raw);
// The steps of ParseSwaggerKeeping. The version a JSON description's tree
// loads as: 2, 3, or 0 for neither.
int JsonTreeVersion(const dom::Node& root);
// Loads a JSON description's tree of that version.
Result<spec> LoadJsonTree(dom::Tree tree, int version);
// Loads a text that is not JSON: an OpenAPI 3.x description in YAML.
Result<spec> ParseYaml(std::string_view raw);
// 2 or 3.
Result<int> detectSpecVersion(std::string_view raw);
SniffResult sniffOpenAPI3(std::string_view raw);
// JSON, else YAML.
Result<spec> parseOpenAPI3(std::string_view raw);
// JSON only.
Result<spec> parseSwagger2(std::string_view raw);

// For descriptions embedded at build time: the OpenAPI 3 JSON text that
// parseSwagger reads as the same spec as `raw`, when `raw` is a Swagger 2.0
// JSON document that upgrades and indexes cleanly. Nothing otherwise, so that
// any fault is still reported when the description is loaded.
std::optional<std::string> UpgradedSwagger2Text(std::string_view raw);

struct FoundOp {
  std::string method;
  std::string path;
  const openapi::operation* operation = nullptr;
};

// The operation with exactly this operationId (case-sensitive).
Result<FoundOp> findOp(const spec& s, std::string_view operationID);

}  // namespace ostrel::openapi
