#include "openapi/document_builder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <cstdint>
#include <unordered_set>

#include "openapi/json_pointer.h"

namespace ostrel::openapi {

namespace {

bool Flag(const dom::Node& node, std::string_view key) {
  const dom::Node* v = node.Find(key);
  return v != nullptr && v->as_bool();
}

std::optional<std::string_view> RefText(const dom::Node& node) {
  const dom::Node* ref = node.Find("$ref");
  if (ref == nullptr || !ref->is_string()) return std::nullopt;
  return ref->as_string();
}

// What was built for each node, by the node's address: a table with open
// addressing, since every inline schema of what is read is looked up here,
// and a node per entry would cost an allocation each.
template <class T>
class BuiltTable {
 public:
  // The entry of `key`, made empty (nullptr) on first use.
  const T*& operator[](const dom::Node* key) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.key == key) return slot.value;
      if (slot.key == nullptr) {
        slot.key = key;
        ++count_;
        return slot.value;
      }
    }
  }

 private:
  struct Slot {
    const dom::Node* key = nullptr;
    const T* value = nullptr;
  };

  static size_t Hash(const dom::Node* key) {
    auto bits = reinterpret_cast<uintptr_t>(key);
    return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ULL >> 16);
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.key != nullptr) (*this)[slot.key] = slot.value;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace

// Builds each kind of object at most once per node of the description.
// References are not followed while an object is built: they are queued and
// resolved afterwards in a loop, so chains of references across many
// components never deepen the call stack, and a schema that names itself
// simply points back at itself.
class DocumentReader {
 public:
  explicit DocumentReader(std::unique_ptr<DocumentSource> source) : source_(std::move(source)) {}

  DocumentSource& source() { return *source_; }

  void Index(Document& doc) {
    const dom::Node& root = source_->Root();
    doc.openapi = source_->OpenAPI();
    if (const dom::Node* info = root.Find("info")) doc.info.version = dom::TextAt(*info, "version");
    const dom::Node* paths = root.Find("paths");
    if (paths == nullptr || !paths->is_object()) return;
    doc.paths.reserve(paths->members().size());
    for (const auto& [path, written] : paths->members()) {
      PathItem& item = doc.paths.emplace_back(path, PathItem()).second;
      item.doc_ = &doc;
      item.path_ = path;
      item.written_ = &written;
    }
  }

  const Operations& ReadOperations(const PathItem& item) {
    if (item.operations_ != nullptr) return *item.operations_;
    Operations& read = operations_.emplace_back();
    item.operations_ = &read;
    item.node_ = source_->FollowsItemReferences() ? Follow(item.written_) : item.written_;
    if (item.node_ == nullptr || !item.node_->is_object()) return read;
    // Both in byte order: one walk over the members finds the methods.
    std::span<const std::string_view> methods = source_->Methods();
    auto method = methods.begin();
    read.reserve(std::min(item.node_->members().size(), methods.size()));
    for (const auto& [key, op] : item.node_->members()) {
      while (method != methods.end() && *method < key) ++method;
      if (method == methods.end()) break;
      if (*method != key || !op.is_object()) continue;
      OperationObject& added = read.emplace_back(key, OperationObject()).second;
      // Peeked: most operations of a large description are never read.
      if (auto id = op.Peek("operationId")) added.operation_id = id->as_string();
      added.doc_ = item.doc_;
      added.item_ = &item;
      added.method_ = key;
      added.node_ = &op;
    }
    return read;
  }

  // Each is read once; the result stays with the reader.
  const Inputs& Read(const PathItem& item) {
    if (item.inputs_ == nullptr) {
      (void)ReadOperations(item);  // finds what the item stands for
      Inputs& read = inputs_.emplace_back();
      item.inputs_ = &read;
      if (item.node_ != nullptr && item.node_->is_object()) {
        FillParameters(source_->PathParameters(item.path_, *item.node_), read.parameters);
      }
      ResolvePending();
    }
    return *item.inputs_;
  }

  const Inputs& Read(const OperationObject& op) {
    if (op.inputs_ == nullptr) {
      Inputs& read = inputs_.emplace_back();
      op.inputs_ = &read;
      if (const dom::Node* node = source_->Operation(op.item_->path_, op.method_, *op.item_->node_, *op.node_)) {
        FillParameters(node->Find("parameters"), read.parameters);
        if (const dom::Node* body = node->Find("requestBody"); body != nullptr && body->is_object()) {
          PlaceBody(*body, read.request_body.emplace());
        }
        if (const dom::Node* summary = node->Find("summary")) read.summary = summary->as_string();
        if (const dom::Node* description = node->Find("description")) read.description = description->as_string();
      }
      ResolvePending();
    }
    return *op.inputs_;
  }

 private:
  template <class T>
  struct Pending {
    std::deque<T> store;  // deques keep their addresses while they grow
    std::vector<Reference<T>*> refs;
    BuiltTable<T> built;
  };

  // The node a chain of references ends at, or nullptr for no node, a
  // dangling reference or a circular chain.
  const dom::Node* Follow(const dom::Node* at) {
    std::unordered_set<const dom::Node*> seen;
    while (at != nullptr) {
      auto ref = RefText(*at);
      if (!ref) return at;
      if (!seen.insert(at).second) return nullptr;
      at = source_->Target(*ref);
    }
    return nullptr;
  }

  template <class T>
  void Place(const dom::Node& node, Reference<T>& out, Pending<T>& pending) {
    if (auto ref = RefText(node)) {
      out.ref = std::string(*ref);
      pending.refs.push_back(&out);
      return;
    }
    out.value = BuildOnce(node, pending);
  }

  // Inline objects are remembered too: a reference may name a node inside
  // another object, and building that subtree a second time for each such
  // reference could grow with the square of the document.
  template <class T>
  const T* BuildOnce(const dom::Node& node, Pending<T>& pending) {
    if (!node.is_object()) return nullptr;
    const T*& slot = pending.built[&node];
    if (slot != nullptr) return slot;
    T* made = &pending.store.emplace_back();
    slot = made;
    Fill(node, *made);
    return made;
  }

  template <class T>
  bool ResolveSome(Pending<T>& pending) {
    bool any = false;
    while (!pending.refs.empty()) {
      Reference<T>* ref = pending.refs.back();
      pending.refs.pop_back();
      any = true;
      if (const dom::Node* target = Follow(source_->Target(ref->ref))) ref->value = BuildOnce(*target, pending);
    }
    return any;
  }

  void ResolvePending() {
    // Building one kind may queue references of another (a parameter's schema).
    for (bool again = true; again;) {
      again = ResolveSome(params_);
      again = ResolveSome(bodies_) || again;
      again = ResolveSome(schemas_) || again;
    }
  }

  void PlaceSchema(const dom::Node& node, SchemaRef& out) { Place(node, out, schemas_); }
  void PlaceParameter(const dom::Node& node, ParameterRef& out) { Place(node, out, params_); }
  void PlaceBody(const dom::Node& node, RequestBodyRef& out) { Place(node, out, bodies_); }

  void FillParameters(const dom::Node* list, std::vector<ParameterRef>& out) {
    if (list == nullptr || !list->is_array()) return;
    auto items = list->items();
    out.resize(items.size());
    for (size_t i = 0; i < out.size(); ++i) PlaceParameter(items[i], out[i]);
  }

  void FillContent(const dom::Node* node, Content& out) {
    if (node == nullptr || !node->is_object()) return;
    out.reserve(node->members().size());
    for (const auto& [type, media] : node->members()) {
      out.emplace_back(std::string(type), MediaType());
      if (const dom::Node* schema = media.Find("schema")) PlaceSchema(*schema, out.back().second.schema.emplace());
    }
  }

  void Fill(const dom::Node& node, Parameter& p) {
    p.name = dom::TextAt(node, "name");
    p.in = dom::TextAt(node, "in");
    p.description = dom::TextAt(node, "description");
    p.required = Flag(node, "required");
    if (const dom::Node* schema = node.Find("schema")) PlaceSchema(*schema, p.schema.emplace());
  }

  void Fill(const dom::Node& node, RequestBody& b) {
    b.required = Flag(node, "required");
    FillContent(node.Find("content"), b.content);
  }

  // One pass over the members: a lookup per keyword would compare every key
  // a dozen times.
  void Fill(const dom::Node& node, Schema& s) {
    for (const auto& [key, v] : node.members()) {
      if (key == "type") {
        s.types = v.is_string() ? std::vector<std::string>{std::string(v.as_string())} : dom::TextItems(&v);
      } else if (key == "format") {
        s.format = std::string(v.as_string());
      } else if (key == "description") {
        s.description = std::string(v.as_string());
      } else if (key == "nullable") {
        s.nullable = v.as_bool();
      } else if (key == "writeOnly") {
        s.write_only = v.as_bool();
      } else if (key == "required") {
        s.required = dom::TextItems(&v);
      } else if (key == "properties" && v.is_object()) {
        s.properties.reserve(v.members().size());
        for (const auto& [name, prop] : v.members()) {
          s.properties.emplace_back(std::string(name), SchemaRef());
          PlaceSchema(prop, s.properties.back().second);
        }
      } else if (key == "items") {
        PlaceSchema(v, s.items.emplace());
      } else if (key == "enum") {
        s.enum_values = &v;
      } else if (key == "default") {
        s.default_value = &v;
      }
    }
  }

  std::unique_ptr<DocumentSource> source_;
  std::deque<Operations> operations_;
  std::deque<Inputs> inputs_;
  Pending<Schema> schemas_;
  Pending<Parameter> params_;
  Pending<RequestBody> bodies_;
};

namespace {
const Inputs& NoInputs() {
  static const Inputs none;
  return none;
}
}  // namespace

const Inputs& OperationObject::Read() const { return doc_ != nullptr ? doc_->reader->Read(*this) : NoInputs(); }

const std::vector<ParameterRef>& OperationObject::Parameters() const { return Read().parameters; }

const std::optional<RequestBodyRef>& OperationObject::RequestBody() const { return Read().request_body; }

std::string_view OperationObject::Summary() const { return Read().summary; }

std::string_view OperationObject::Description() const { return Read().description; }

const std::vector<ParameterRef>& PathItem::Parameters() const {
  return doc_ != nullptr ? doc_->reader->Read(*this).parameters : NoInputs().parameters;
}

const Operations& PathItem::Operations() const {
  static const openapi::Operations none;
  return doc_ != nullptr ? doc_->reader->ReadOperations(*this) : none;
}

Document::Document() = default;
Document::~Document() = default;

namespace {

constexpr std::array<std::string_view, 9> kMethods = {"connect", "delete", "get",   "head", "options",
                                                      "patch",   "post",   "put",   "trace"};

// A 3.x description read as it is written.
class OpenAPI3Source final : public DocumentSource {
 public:
  explicit OpenAPI3Source(dom::Tree tree) : tree_(std::move(tree)) {}

  const dom::Node& Root() const override { return tree_.root(); }
  std::string OpenAPI() const override { return dom::TextAt(tree_.root(), "openapi"); }
  std::span<const std::string_view> Methods() const override { return kMethods; }
  bool FollowsItemReferences() const override { return true; }
  const dom::Node* PathParameters(std::string_view, const dom::Node& item) override { return item.Find("parameters"); }
  const dom::Node* Operation(std::string_view, std::string_view, const dom::Node&, const dom::Node& op) override {
    return &op;
  }
  const dom::Node* Target(std::string_view ref) override { return ResolveLocalRef(tree_.root(), ref); }

 private:
  dom::Tree tree_;
};

}  // namespace

Result<std::shared_ptr<const Document>> IndexDocument(std::unique_ptr<DocumentSource> source) {
  if (!source->Root().is_object()) return Fail("document is not an object");
  auto doc = std::make_shared<Document>();
  doc->reader = std::make_unique<DocumentReader>(std::move(source));
  doc->reader->Index(*doc);
  return doc;
}

Result<std::shared_ptr<const Document>> BuildDocument(dom::Tree tree) {
  return IndexDocument(std::make_unique<OpenAPI3Source>(std::move(tree)));
}

}  // namespace ostrel::openapi
