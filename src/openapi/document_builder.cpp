#include "openapi/document_builder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <unordered_set>

#include "openapi/json_pointer.h"

namespace ostrel::openapi {

namespace {

constexpr std::array<std::string_view, 9> kMethods = {"connect", "delete", "get",   "head", "options",
                                                      "patch",   "post",   "put",   "trace"};

bool Flag(const dom::Node& node, std::string_view key) {
  const dom::Node* v = node.Find(key);
  return v != nullptr && v->as_bool();
}

std::optional<std::string_view> RefText(const dom::Node& node) {
  const dom::Node* ref = node.Find("$ref");
  if (ref == nullptr || !ref->is_string()) return std::nullopt;
  return ref->as_string();
}

// Builds each kind of object at most once per node of the tree. References are not
// followed while an object is built: they are queued and resolved afterwards
// in a loop, so chains of references across many components never deepen the
// call stack, and a schema that names itself simply points back at itself.
class Builder {
 public:
  explicit Builder(Document& doc)
      : doc_(doc),
        schemas_{&doc.SchemaStore, {}, {}},
        params_{&doc.ParameterStore, {}, {}},
        bodies_{&doc.RequestBodyStore, {}, {}} {}

  void Run() {
    const dom::Node& root = doc_.Tree.root();
    doc_.OpenAPI = dom::TextAt(root, "openapi");
    if (const dom::Node* info = root.Find("info")) {
      doc_.Info.Version = dom::TextAt(*info, "version");
    }
    if (const dom::Node* paths = root.Find("paths"); paths != nullptr && paths->is_object()) {
      doc_.Paths.reserve(paths->members().size());
      for (const auto& [path, item] : paths->members()) {
        doc_.Paths.emplace_back(std::string(path), PathItem());
        FillPathItem(Follow(&item), doc_.Paths.back().second);
      }
    }
    ResolvePending();
  }

 private:
  template <class T>
  struct Pending {
    std::deque<T>* store;  // where the document keeps objects of this kind
    std::vector<Reference<T>*> refs;
    std::vector<const T*> built;  // by node ordinal; filled on first use
  };

  // The node a chain of references ends at, or nullptr for no node, a
  // dangling reference or a circular chain.
  const dom::Node* Follow(const dom::Node* at) {
    std::unordered_set<const dom::Node*> seen;
    while (at != nullptr) {
      auto ref = RefText(*at);
      if (!ref) return at;
      if (!seen.insert(at).second) return nullptr;
      at = ResolveLocalRef(doc_.Tree.root(), *ref);
    }
    return nullptr;
  }

  template <class T>
  void Place(const dom::Node& node, Reference<T>& out, Pending<T>& pending) {
    if (auto ref = RefText(node)) {
      out.Ref = std::string(*ref);
      pending.refs.push_back(&out);
      return;
    }
    out.Value = BuildOnce(node, pending);
  }

  // Inline objects are remembered too: a reference may name a node inside
  // another object, and building that subtree a second time for each such
  // reference could grow with the square of the document.
  template <class T>
  const T* BuildOnce(const dom::Node& node, Pending<T>& pending) {
    if (!node.is_object()) return nullptr;
    if (pending.built.empty()) pending.built.resize(doc_.Tree.NodeCount());
    const T*& slot = pending.built[doc_.Tree.Ordinal(node)];
    if (slot != nullptr) return slot;
    T* made = &pending.store->emplace_back();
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
      if (const dom::Node* target = Follow(ResolveLocalRef(doc_.Tree.root(), ref->Ref))) {
        ref->Value = BuildOnce(*target, pending);
      }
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

  void PlaceSchema(const dom::Node& node, SchemaRef& out) {
    Place(node, out, schemas_);
  }
  void PlaceParameter(const dom::Node& node, ParameterRef& out) {
    Place(node, out, params_);
  }
  void PlaceBody(const dom::Node& node, RequestBodyRef& out) {
    Place(node, out, bodies_);
  }

  void FillPathItem(const dom::Node* node, PathItem& item) {
    if (node == nullptr || !node->is_object()) return;
    FillParameters(node->Find("parameters"), item.Parameters);
    item.Operations.reserve(kMethods.size());
    for (std::string_view method : kMethods) {
      const dom::Node* op = node->Find(method);
      if (op == nullptr || !op->is_object()) continue;
      item.Operations.emplace_back(std::string(method), OperationObject());
      FillOperation(*op, item.Operations.back().second);
    }
  }

  void FillOperation(const dom::Node& node, OperationObject& op) {
    op.OperationID = dom::TextAt(node, "operationId");
    FillParameters(node.Find("parameters"), op.Parameters);
    if (const dom::Node* body = node.Find("requestBody"); body != nullptr && body->is_object()) {
      PlaceBody(*body, op.RequestBody.emplace());
    }
  }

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
      if (const dom::Node* schema = media.Find("schema")) PlaceSchema(*schema, out.back().second.Schema.emplace());
    }
  }

  void Fill(const dom::Node& node, Parameter& p) {
    p.Name = dom::TextAt(node, "name");
    p.In = dom::TextAt(node, "in");
    p.Description = dom::TextAt(node, "description");
    p.Required = Flag(node, "required");
    if (const dom::Node* schema = node.Find("schema")) PlaceSchema(*schema, p.Schema.emplace());
  }

  void Fill(const dom::Node& node, RequestBody& b) {
    b.Required = Flag(node, "required");
    FillContent(node.Find("content"), b.Content);
  }

  // One pass over the members: schemas are the bulk of a description, and a
  // lookup per keyword would compare every key a dozen times.
  void Fill(const dom::Node& node, Schema& s) {
    for (const auto& [key, v] : node.members()) {
      if (key == "type") {
        s.Types = v.is_string() ? std::vector<std::string>{std::string(v.as_string())} : dom::TextItems(&v);
      } else if (key == "format") {
        s.Format = std::string(v.as_string());
      } else if (key == "description") {
        s.Description = std::string(v.as_string());
      } else if (key == "nullable") {
        s.Nullable = v.as_bool();
      } else if (key == "writeOnly") {
        s.WriteOnly = v.as_bool();
      } else if (key == "required") {
        s.Required = dom::TextItems(&v);
      } else if (key == "properties" && v.is_object()) {
        s.Properties.reserve(v.members().size());
        for (const auto& [name, prop] : v.members()) {
          s.Properties.emplace_back(std::string(name), SchemaRef());
          PlaceSchema(prop, s.Properties.back().second);
        }
      } else if (key == "items") {
        PlaceSchema(v, s.Items.emplace());
      }
    }
  }

  Document& doc_;
  Pending<Schema> schemas_;
  Pending<Parameter> params_;
  Pending<RequestBody> bodies_;
};

}  // namespace

Result<std::shared_ptr<const Document>> BuildDocument(dom::Tree tree) {
  if (!tree.root().is_object()) return Fail("document is not an object");
  auto doc = std::make_shared<Document>();
  doc->Tree = std::move(tree);
  Builder(*doc).Run();
  return doc;
}

}  // namespace ostrel::openapi
