#include "openapi/document_builder.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "openapi/json_pointer.h"

namespace ostrel::openapi {

namespace {

constexpr std::array<std::string_view, 9> kMethods = {"connect", "delete", "get",   "head", "options",
                                                      "patch",   "post",   "put",   "trace"};

const json::Value* Member(const json::Value& node, std::string_view key) {
  return node.is_object() ? node.as_object().Find(key) : nullptr;
}

std::string Text(const json::Value& node, std::string_view key) {
  const json::Value* v = Member(node, key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

bool Flag(const json::Value& node, std::string_view key) {
  const json::Value* v = Member(node, key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

std::vector<std::string> TextList(const json::Value* node) {
  std::vector<std::string> out;
  if (node == nullptr || !node->is_array()) return out;
  for (const auto& item : node->as_array()) {
    if (item.is_string()) out.push_back(item.as_string());
  }
  return out;
}

std::string TextOf(const json::Value& v) { return v.is_string() ? v.as_string() : std::string(); }
bool IsTrue(const json::Value& v) { return v.is_bool() && v.as_bool(); }

const std::string* RefText(const json::Value& node) {
  const json::Value* ref = Member(node, "$ref");
  return ref != nullptr && ref->is_string() ? &ref->as_string() : nullptr;
}

// Builds each kind of object at most once per node of the tree. References are not
// followed while an object is built: they are queued and resolved afterwards
// in a loop, so chains of references across many components never deepen the
// call stack, and a schema that names itself simply points back at itself.
class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {}

  void Run() {
    const json::Value& root = doc_.Root;
    doc_.OpenAPI = Text(root, "openapi");
    if (const json::Value* info = Member(root, "info")) {
      doc_.Info.Title = Text(*info, "title");
      doc_.Info.Version = Text(*info, "version");
    }
    if (const json::Value* paths = Member(root, "paths"); paths != nullptr && paths->is_object()) {
      doc_.HasPaths = true;
      doc_.Paths.reserve(paths->as_object().size());
      for (const auto& [path, item] : paths->as_object()) {
        doc_.Paths.emplace_back(path, PathItem());
        FillPathItem(Follow(item), doc_.Paths.back().second);
      }
    }
    ResolvePending();
  }

 private:
  template <class T>
  struct Pending {
    std::vector<Reference<T>*> refs;
    std::unordered_map<const json::Value*, const T*> built;
  };

  // The node a chain of references ends at, or nullptr for a dangling or
  // circular chain.
  const json::Value* Follow(const json::Value& node) {
    const json::Value* at = &node;
    std::unordered_set<const json::Value*> seen;
    while (const std::string* ref = RefText(*at)) {
      if (!seen.insert(at).second) return nullptr;
      at = ResolveLocalRef(doc_.Root, *ref);
      if (at == nullptr) return nullptr;
    }
    return at;
  }

  template <class T, class Make>
  void Place(const json::Value& node, Reference<T>& out, Pending<T>& pending, Make make) {
    if (const std::string* ref = RefText(node)) {
      out.Ref = *ref;
      pending.refs.push_back(&out);
      return;
    }
    out.Value = BuildOnce(node, pending, make);
  }

  // Inline objects are remembered too: a reference may name a node inside
  // another object, and building that subtree a second time for each such
  // reference could grow with the square of the document.
  template <class T, class Make>
  const T* BuildOnce(const json::Value& node, Pending<T>& pending, Make make) {
    if (!node.is_object()) return nullptr;
    if (auto it = pending.built.find(&node); it != pending.built.end()) return it->second;
    T* made = make();
    pending.built.emplace(&node, made);
    Fill(node, *made);
    return made;
  }

  template <class T, class Make>
  bool ResolveSome(Pending<T>& pending, Make make) {
    bool any = false;
    while (!pending.refs.empty()) {
      Reference<T>* ref = pending.refs.back();
      pending.refs.pop_back();
      any = true;
      if (const json::Value* target = Follow(*ResolveOrNull(ref->Ref))) {
        ref->Value = BuildOnce(*target, pending, make);
      }
    }
    return any;
  }

  // Keeps Follow's contract simple: a reference that names nothing follows to
  // a null node, which builds nothing.
  const json::Value* ResolveOrNull(const std::string& ref) {
    const json::Value* at = ResolveLocalRef(doc_.Root, ref);
    return at != nullptr ? at : &null_;
  }

  void ResolvePending() {
    auto schema = [this] { return &doc_.SchemaStore.emplace_back(); };
    auto param = [this] { return &doc_.ParameterStore.emplace_back(); };
    auto body = [this] { return &doc_.RequestBodyStore.emplace_back(); };
    // Building one kind may queue references of another (a parameter's schema).
    for (bool again = true; again;) {
      again = ResolveSome(params_, param);
      again = ResolveSome(bodies_, body) || again;
      again = ResolveSome(schemas_, schema) || again;
    }
  }

  void PlaceSchema(const json::Value& node, SchemaRef& out) {
    Place(node, out, schemas_, [this] { return &doc_.SchemaStore.emplace_back(); });
  }
  void PlaceParameter(const json::Value& node, ParameterRef& out) {
    Place(node, out, params_, [this] { return &doc_.ParameterStore.emplace_back(); });
  }
  void PlaceBody(const json::Value& node, RequestBodyRef& out) {
    Place(node, out, bodies_, [this] { return &doc_.RequestBodyStore.emplace_back(); });
  }

  void FillPathItem(const json::Value* node, PathItem& item) {
    if (node == nullptr || !node->is_object()) return;
    FillParameters(Member(*node, "parameters"), item.Parameters);
    item.Operations.reserve(kMethods.size());
    for (std::string_view method : kMethods) {
      const json::Value* op = Member(*node, method);
      if (op == nullptr || !op->is_object()) continue;
      item.Operations.emplace_back(std::string(method), OperationObject());
      FillOperation(*op, item.Operations.back().second);
    }
  }

  void FillOperation(const json::Value& node, OperationObject& op) {
    op.OperationID = Text(node, "operationId");
    op.Summary = Text(node, "summary");
    op.Description = Text(node, "description");
    op.Tags = TextList(Member(node, "tags"));
    op.Deprecated = Flag(node, "deprecated");
    FillParameters(Member(node, "parameters"), op.Parameters);
    if (const json::Value* body = Member(node, "requestBody"); body != nullptr && body->is_object()) {
      PlaceBody(*body, op.RequestBody.emplace());
    }
  }

  void FillParameters(const json::Value* list, std::vector<ParameterRef>& out) {
    if (list == nullptr || !list->is_array()) return;
    out.resize(list->as_array().size());
    for (size_t i = 0; i < out.size(); ++i) PlaceParameter(list->as_array()[i], out[i]);
  }

  void FillContent(const json::Value* node, Content& out) {
    if (node == nullptr || !node->is_object()) return;
    out.reserve(node->as_object().size());
    for (const auto& [type, media] : node->as_object()) {
      out.emplace_back(type, MediaType());
      if (const json::Value* schema = Member(media, "schema")) PlaceSchema(*schema, out.back().second.Schema.emplace());
    }
  }

  void Fill(const json::Value& node, Parameter& p) {
    p.Name = Text(node, "name");
    p.In = Text(node, "in");
    p.Description = Text(node, "description");
    p.Required = Flag(node, "required");
    p.Deprecated = Flag(node, "deprecated");
    if (const json::Value* schema = Member(node, "schema")) PlaceSchema(*schema, p.Schema.emplace());
    FillContent(Member(node, "content"), p.Content);
  }

  void Fill(const json::Value& node, RequestBody& b) {
    b.Description = Text(node, "description");
    b.Required = Flag(node, "required");
    FillContent(Member(node, "content"), b.Content);
  }

  // One pass over the members: schemas are the bulk of a description, and a
  // lookup per keyword would compare every key a dozen times.
  void Fill(const json::Value& node, Schema& s) {
    s.Raw = &node;
    for (const auto& [key, v] : node.as_object()) {
      if (key == "type") {
        s.Types = v.is_string() ? std::vector<std::string>{v.as_string()} : TextList(&v);
      } else if (key == "format") {
        s.Format = TextOf(v);
      } else if (key == "title") {
        s.Title = TextOf(v);
      } else if (key == "description") {
        s.Description = TextOf(v);
      } else if (key == "nullable") {
        s.Nullable = IsTrue(v);
      } else if (key == "readOnly") {
        s.ReadOnly = IsTrue(v);
      } else if (key == "writeOnly") {
        s.WriteOnly = IsTrue(v);
      } else if (key == "required") {
        s.Required = TextList(&v);
      } else if (key == "properties" && v.is_object()) {
        s.Properties.reserve(v.as_object().size());
        for (const auto& [name, prop] : v.as_object()) {
          s.Properties.emplace_back(name, SchemaRef());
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
  const json::Value null_;
};

}  // namespace

Result<std::shared_ptr<const Document>> BuildDocument(json::Value root) {
  if (!root.is_object()) return Fail("document is not an object");
  auto doc = std::make_shared<Document>();
  doc->Root = std::move(root);
  Builder(*doc).Run();
  return doc;
}

}  // namespace ostrel::openapi
