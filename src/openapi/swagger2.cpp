#include "openapi/swagger2.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/json_pointer.h"

namespace ostrel::openapi {

namespace {

using json::Array;
using json::Object;
using json::Value;
using In = dom::Node;  // the 2.0 document as read; the 3.0 one is built as json::Value

constexpr std::array<std::string_view, 7> kMethods = {"delete", "get", "head", "options", "patch", "post", "put"};

// Keywords a non-body 2.0 parameter (or an `items` object) shares with a schema.
constexpr std::array<std::string_view, 16> kSimpleSchemaKeys = {
    "default",   "enum",      "exclusiveMaximum", "exclusiveMinimum", "format",  "maxItems",
    "maxLength", "maximum",   "minItems",         "minLength",        "minimum", "multipleOf",
    "pattern",   "type",      "uniqueItems",      "x-nullable"};

Value Copy(const In& node) { return dom::ToValue(node); }

std::string RewriteRef(std::string_view ref) {
  static constexpr std::pair<std::string_view, std::string_view> kMoves[] = {
      {"#/definitions/", "#/components/schemas/"},
      {"#/parameters/", "#/components/parameters/"},
      {"#/responses/", "#/components/responses/"},
  };
  for (auto [from, to] : kMoves) {
    if (ref.starts_with(from)) return std::string(to) + std::string(ref.substr(from.size()));
  }
  return std::string(ref);
}

// A 2.0 schema tree in 3.0 form: references follow the moved components, a
// `file` type becomes a binary string and `x-nullable` becomes `nullable`.
Value Schema(const In& v) {
  if (v.is_array()) {
    Array out;
    out.reserve(v.items().size());
    for (const auto& item : v.items()) out.push_back(Schema(item));
    return out;
  }
  if (!v.is_object()) return Copy(v);
  Object out;
  out.reserve(v.members().size());
  bool file = false;
  for (const auto& [key, member] : v.members()) {
    if (key == "$ref" && member.is_string()) {
      out.Append(std::string(key), RewriteRef(member.as_string()));
    } else if (key == "type" && member.is_string() && member.as_string() == "file") {
      file = true;
    } else if (key == "x-nullable") {
      out.Set("nullable", Copy(member));
    } else {
      out.Append(std::string(key), Schema(member));
    }
  }
  if (file) {
    out.Set("type", "string");
    out.Set("format", "binary");
  }
  return out;
}

// The schema a non-body parameter, form field, header or `items` describes.
Value SimpleSchema(const In& p) {
  Object out;
  bool file = false;
  for (std::string_view key : kSimpleSchemaKeys) {
    const In* v = p.Find(key);
    if (v == nullptr) continue;
    if (key == "type" && v->as_string() == "file") {
      file = true;
    } else if (key == "x-nullable") {
      out.Set("nullable", Copy(*v));
    } else {
      out.Set(std::string(key), Copy(*v));
    }
  }
  if (const In* items = p.Find("items")) out.Set("items", SimpleSchema(*items));
  if (file) {
    out.Set("type", "string");
    out.Set("format", "binary");
  }
  return out;
}

void CopyExtensions(const In& from, Object& to) {
  for (const auto& [key, member] : from.members()) {
    if (key.starts_with("x-")) to.Set(std::string(key), Copy(member));
  }
}

void CopyMembers(const In& from, Object& to, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const In* v = from.Find(key)) to.Set(std::string(key), Copy(*v));
  }
}

void SetStyle(const In& p, Object& out) {
  const std::string format = dom::TextAt(p, "collectionFormat");
  const std::string in = dom::TextAt(p, "in");
  if (dom::TextAt(p, "type") != "array" || format.empty()) return;
  if (format == "multi") {
    out.Set("style", "form");
    out.Set("explode", true);
  } else if (format == "csv") {
    out.Set("style", in == "query" || in == "cookie" ? "form" : "simple");
    out.Set("explode", false);
  } else if (format == "ssv") {
    out.Set("style", "spaceDelimited");
  } else if (format == "pipes") {
    out.Set("style", "pipeDelimited");
  }
}

Value Parameter(const In& p) {
  Object out;
  CopyMembers(p, out, {"name", "in", "description", "required", "allowEmptyValue"});
  CopyExtensions(p, out);
  SetStyle(p, out);
  out.Set("schema", SimpleSchema(p));
  return out;
}

Value Content(const std::vector<std::string>& mediaTypes, const Value& schema) {
  Object content;
  for (const auto& type : mediaTypes) content.Set(type, Object{});
  for (auto& [type, media] : content) media.as_object().Set("schema", schema);
  return content;
}

// The parameters of one operation, sorted by where they go in 3.0.
struct Inputs {
  std::vector<const In*> body;
  std::vector<const In*> form;
  Array params;  // query, path, header: converted, or references to shared ones
};

class Converter {
 public:
  explicit Converter(const In& doc) : doc_(doc) {}

  Result<Value> Run() {
    Object out;
    out.Set("openapi", "3.0.3");
    CopyMembers(doc_, out, {"info", "tags", "externalDocs", "security"});
    CopyExtensions(doc_, out);
    out.Set("servers", Servers());
    out.Set("components", Components());
    Object paths;
    if (const In* in = doc_.Find("paths")) {
      for (const auto& [path, item] : in->members()) {
        auto converted = PathItem(std::string(path), item);
        if (!converted) return std::unexpected(converted.error());
        paths.Append(std::string(path), std::move(*converted));
      }
    }
    out.Set("paths", std::move(paths));
    return Value(std::move(out));
  }

 private:
  Array Servers() const {
    const std::string host = dom::TextAt(doc_, "host");
    const std::string base = dom::TextAt(doc_, "basePath");
    Array out;
    if (host.empty()) {
      out.push_back(Object{});
      out.back().as_object().Set("url", base.empty() ? "/" : base);
      return out;
    }
    std::vector<std::string> schemes = dom::TextItems(doc_.Find("schemes"));
    if (schemes.empty()) schemes.push_back("https");
    for (const auto& scheme : schemes) {
      out.push_back(Object{});
      out.back().as_object().Set("url", scheme + "://" + host + base);
    }
    return out;
  }

  Object Components() const {
    Object out;
    if (const In* defs = doc_.Find("definitions"); defs != nullptr && defs->is_object()) {
      out.Set("schemas", Schema(*defs));
    }
    if (const In* shared = doc_.Find("parameters"); shared != nullptr && shared->is_object()) {
      Object params;
      for (const auto& [name, p] : shared->members()) {
        const std::string in = dom::TextAt(p, "in");
        if (in != "body" && in != "formData") params.Append(std::string(name), Parameter(p));
      }
      out.Set("parameters", std::move(params));
    }
    if (const In* shared = doc_.Find("responses"); shared != nullptr && shared->is_object()) {
      Object responses;
      const std::vector<std::string> produces = Produces(nullptr);
      for (const auto& [code, r] : shared->members()) responses.Append(std::string(code), Response(r, produces));
      out.Set("responses", std::move(responses));
    }
    if (const In* schemes = doc_.Find("securityDefinitions"); schemes != nullptr && schemes->is_object()) {
      Object security;
      for (const auto& [name, s] : schemes->members()) security.Append(std::string(name), SecurityScheme(s));
      out.Set("securitySchemes", std::move(security));
    }
    return out;
  }

  static Value SecurityScheme(const In& s) {
    Object out;
    CopyMembers(s, out, {"description"});
    const std::string type = dom::TextAt(s, "type");
    if (type == "basic") {
      out.Set("type", "http");
      out.Set("scheme", "basic");
    } else if (type == "apiKey") {
      out.Set("type", "apiKey");
      CopyMembers(s, out, {"name", "in"});
    } else if (type == "oauth2") {
      out.Set("type", "oauth2");
      static constexpr std::pair<std::string_view, std::string_view> kFlows[] = {
          {"implicit", "implicit"},
          {"password", "password"},
          {"application", "clientCredentials"},
          {"accessCode", "authorizationCode"}};
      Object flow;
      CopyMembers(s, flow, {"authorizationUrl", "tokenUrl", "scopes"});
      Object flows;
      const std::string kind = dom::TextAt(s, "flow");
      for (auto [from, to] : kFlows) {
        if (kind == from) flows.Set(std::string(to), std::move(flow));
      }
      out.Set("flows", std::move(flows));
    }
    return out;
  }

  std::vector<std::string> MediaTypes(const In* op, std::string_view key) const {
    std::vector<std::string> types = op != nullptr ? dom::TextItems(op->Find(key)) : std::vector<std::string>{};
    if (types.empty()) types = dom::TextItems(doc_.Find(key));
    return types;
  }
  std::vector<std::string> Consumes(const In* op) const { return MediaTypes(op, "consumes"); }
  std::vector<std::string> Produces(const In* op) const {
    auto types = MediaTypes(op, "produces");
    if (types.empty()) types.push_back("application/json");
    return types;
  }

  static Value Response(const In& r, const std::vector<std::string>& produces) {
    if (const In* ref = r.Find("$ref"); ref != nullptr && ref->is_string()) {
      Object out;
      out.Set("$ref", RewriteRef(ref->as_string()));
      return out;
    }
    Object out;
    out.Set("description", dom::TextAt(r, "description"));
    CopyExtensions(r, out);
    if (const In* schema = r.Find("schema")) out.Set("content", Content(produces, Schema(*schema)));
    if (const In* headers = r.Find("headers"); headers != nullptr && headers->is_object()) {
      Object converted;
      for (const auto& [name, h] : headers->members()) {
        Object header;
        CopyMembers(h, header, {"description"});
        header.Set("schema", SimpleSchema(h));
        converted.Append(std::string(name), std::move(header));
      }
      out.Set("headers", std::move(converted));
    }
    return out;
  }

  // Sorts one parameter entry. A reference to a shared body or form parameter
  // is looked through, since 3.0 has no shared parameter of those kinds.
  void Classify(const In& entry, Inputs& inputs) const {
    const In* p = &entry;
    const In* ref = entry.Find("$ref");
    if (ref != nullptr && ref->is_string()) {
      p = ResolveLocalRef(doc_, ref->as_string());
      if (p == nullptr) {
        inputs.params.push_back(Schema(entry));
        return;
      }
    }
    const std::string in = dom::TextAt(*p, "in");
    if (in == "body") {
      inputs.body.push_back(p);
    } else if (in == "formData") {
      inputs.form.push_back(p);
    } else if (p != &entry) {
      inputs.params.push_back(Schema(entry));
    } else {
      inputs.params.push_back(Parameter(entry));
    }
  }

  Inputs ClassifyAll(const In* list) const {
    Inputs inputs;
    if (list == nullptr) return inputs;
    for (const auto& entry : list->items()) Classify(entry, inputs);
    return inputs;
  }

  Result<Value> PathItem(const std::string& path, const In& item) const {
    Object out;
    CopyMembers(item, out, {"summary", "description"});
    CopyExtensions(item, out);
    Inputs shared = ClassifyAll(item.Find("parameters"));
    if (!shared.params.empty()) out.Set("parameters", shared.params);
    for (std::string_view method : kMethods) {
      const In* op = item.Find(method);
      if (op == nullptr || !op->is_object()) continue;
      auto converted = Operation(path, method, *op, shared);
      if (!converted) return converted;
      out.Set(std::string(method), std::move(*converted));
    }
    return Value(std::move(out));
  }

  // Body and form parameters declared on the path item apply to every
  // operation that does not redeclare the same name.
  static void Inherit(std::vector<const In*>& own, const std::vector<const In*>& shared) {
    for (const In* p : shared) {
      const std::string name = dom::TextAt(*p, "name");
      bool redeclared = std::any_of(own.begin(), own.end(), [&](const In* o) { return dom::TextAt(*o, "name") == name; });
      if (!redeclared) own.push_back(p);
    }
  }

  Result<Value> Operation(const std::string& path, std::string_view method, const In& op,
                          const Inputs& shared) const {
    Inputs inputs = ClassifyAll(op.Find("parameters"));
    Inherit(inputs.body, shared.body);
    Inherit(inputs.form, shared.form);
    std::string where = std::string(method) + " " + path;
    std::transform(where.begin(), where.begin() + method.size(), where.begin(), ::toupper);
    if (inputs.body.size() > 1) return Fail(where + ": operation has more than one body parameter");
    if (!inputs.body.empty() && !inputs.form.empty()) {
      return Fail(where + ": operation has both body and formData parameters");
    }

    Object out;
    CopyMembers(op, out, {"operationId", "summary", "description", "tags", "deprecated", "security", "externalDocs"});
    CopyExtensions(op, out);
    if (!inputs.params.empty()) out.Set("parameters", std::move(inputs.params));
    if (!inputs.body.empty()) out.Set("requestBody", BodyFromParameter(*inputs.body.front(), &op));
    if (!inputs.form.empty()) out.Set("requestBody", BodyFromForm(inputs.form, &op));
    Object responses;
    if (const In* in = op.Find("responses")) {
      const std::vector<std::string> produces = Produces(&op);
      for (const auto& [code, r] : in->members()) responses.Append(std::string(code), Response(r, produces));
    }
    out.Set("responses", std::move(responses));
    return Value(std::move(out));
  }

  Value BodyFromParameter(const In& p, const In* op) const {
    std::vector<std::string> types = Consumes(op);
    if (types.empty()) types.push_back("application/json");
    Object body;
    CopyMembers(p, body, {"description", "required"});
    const In* schema = p.Find("schema");
    body.Set("content", Content(types, schema != nullptr ? Schema(*schema) : Value(Object{})));
    return body;
  }

  Value BodyFromForm(const std::vector<const In*>& fields, const In* op) const {
    Object properties;
    Array required;
    bool hasFile = false;
    for (const In* f : fields) {
      const std::string name = dom::TextAt(*f, "name");
      Value schema = SimpleSchema(*f);
      if (const In* desc = f->Find("description")) schema.as_object().Set("description", Copy(*desc));
      properties.Set(name, std::move(schema));
      if (const In* req = f->Find("required"); req != nullptr && req->as_bool()) {
        required.push_back(name);
      }
      hasFile = hasFile || dom::TextAt(*f, "type") == "file";
    }
    Object schema;
    schema.Set("type", "object");
    schema.Set("properties", std::move(properties));
    if (!required.empty()) schema.Set("required", std::move(required));
    std::vector<std::string> types = Consumes(op);
    if (types.empty()) types.push_back(hasFile ? "multipart/form-data" : "application/x-www-form-urlencoded");
    Object body;
    body.Set("content", Content(types, schema));
    return body;
  }

  const In& doc_;
};

}  // namespace

Result<json::Value> ConvertSwagger2(const dom::Node& doc) { return Converter(doc).Run(); }

}  // namespace ostrel::openapi
