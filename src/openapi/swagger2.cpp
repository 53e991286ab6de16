/*
 * Rewrites a Swagger 2.0 document as OpenAPI 3.0.3, either whole or one piece at a time. Free
 * helpers translate schemas, parameters and references, and a converter bound to the 2.0 root
 * assembles them into servers, components and paths. A full run, a check that only sorts
 * parameters and a lazy source all share the converter's functions, so they give the same answers.
 * Body and form parameters of an operation and its path item are gathered before the operation is
 * written, because together they must make at most one request body. The lazy source relies on the
 * check having passed: it answers a refused operation with a null node.
 */
#include "openapi/swagger2.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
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

// PathItem and Check both walk the methods in this order, so they stop at the same first refusal.
constexpr std::array<std::string_view, 7> kMethods = {"delete", "get", "head", "options", "patch", "post", "put"};

// Keywords a non-body 2.0 parameter (or an `items` object) shares with a schema.
constexpr std::array<std::string_view, 16> kSimpleSchemaKeys = {
    "default",   "enum",      "exclusiveMaximum", "exclusiveMinimum", "format",  "maxItems",
    "maxLength", "maximum",   "minItems",         "minLength",        "minimum", "multipleOf",
    "pattern",   "type",      "uniqueItems",      "x-nullable"};

// Carries a subtree over unchanged. Unlike Schema, it rewrites no reference inside it.
Value Copy(const In& node) { return dom::ToValue(node); }

// Swaps only the leading part of a reference: `#/definitions/Pet/properties/id` becomes
// `#/components/schemas/Pet/properties/id`. A reference that starts with none of the three
// prefixes, such as one into another document, comes back as it was.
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
  // Lists such as `allOf` are walked item by item, so references inside them are rewritten too.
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
    // The string test tells the keyword from a property of the same name: under `properties`, a
    // member called `type` holds a schema object, so it falls through to the last branch and is
    // converted like its siblings.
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
  // Left until the loop ends, because `type` and `format` come in whatever order the document has
  // them.
  if (file) {
    out.Set("type", "string");
    out.Set("format", "binary");
  }
  return out;
}

// The schema a non-body parameter, form field, header or `items` describes.
Value SimpleSchema(const In& p) {
  // Picks known keywords instead of copying members, which keeps `name`, `in` or
  // `collectionFormat` out of the schema. A query parameter `limit` with type integer, format
  // int32 and maximum 100 yields just those three keywords.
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
  // An array of arrays recurses here, one level for each nested `items`.
  if (const In* items = p.Find("items")) out.Set("items", SimpleSchema(*items));
  if (file) {
    out.Set("type", "string");
    out.Set("format", "binary");
  }
  return out;
}

// On a parameter this also copies `x-nullable`, which therefore appears twice in the result: as an
// extension on the parameter and as `nullable` in its schema.
void CopyExtensions(const In& from, Object& to) {
  for (const auto& [key, member] : from.members()) {
    if (key.starts_with("x-")) to.Set(std::string(key), Copy(member));
  }
}

// Suits only members that have the same shape in both versions, since values are copied verbatim.
// A missing key is left out, not written as null.
void CopyMembers(const In& from, Object& to, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const In* v = from.Find(key)) to.Set(std::string(key), Copy(*v));
  }
}

// Translates `collectionFormat` of an array into `style` and `explode`. For a query parameter
// `ids` with the values 3 and 4, `multi` means `ids=3&ids=4` and `csv` means `ids=3,4`; both are
// style `form` and differ only in `explode`.
void SetStyle(const In& p, Object& out) {
  const std::string format = dom::TextAt(p, "collectionFormat");
  const std::string in = dom::TextAt(p, "in");
  if (dom::TextAt(p, "type") != "array" || format.empty()) return;
  if (format == "multi") {
    out.Set("style", "form");
    out.Set("explode", true);
  } else if (format == "csv") {
    // In 3.0 path and header parameters take comma-separated values under `simple`; `form` belongs
    // to query and cookie.
    out.Set("style", in == "query" || in == "cookie" ? "form" : "simple");
    out.Set("explode", false);
  } else if (format == "ssv") {
    // No `explode` is needed here or for `pipes`: in 3.0 it defaults to false for every style but
    // `form`.
    out.Set("style", "spaceDelimited");
  } else if (format == "pipes") {
    out.Set("style", "pipeDelimited");
  }
}

// Splits a flat 2.0 parameter in two: what identifies it stays on top, and its type keywords move
// into `schema`. Callers sort out body and formData parameters first, because 3.0 has no such
// `in`.
Value Parameter(const In& p) {
  Object out;
  CopyMembers(p, out, {"name", "in", "description", "required", "allowEmptyValue"});
  CopyExtensions(p, out);
  SetStyle(p, out);
  out.Set("schema", SimpleSchema(p));
  return out;
}

// Repeats one schema under each media type, so `application/json` and `application/xml` give two
// entries with equal schemas. An empty list would give an empty object, which is why callers fill
// in a default type first.
Value Content(const std::vector<std::string>& mediaTypes, const Value& schema) {
  Object content;
  for (const auto& type : mediaTypes) content.Set(type, Object{});
  for (auto& [type, media] : content) media.as_object().Set("schema", schema);
  return content;
}

// The parameters of one operation, sorted by where they go in 3.0.
struct SortedParams {
  // A list, although an operation may have only one, so that OperationInputs can see a second and
  // refuse it. Here and in `form`, a reference has already been replaced by the shared parameter
  // it names. The pointers lead into the 2.0 tree, which must outlive them.
  std::vector<const In*> body;
  std::vector<const In*> form;
  // Query, path and header parameters as written; a reference to a shared
  // one stays a reference.
  struct Param {
    // The list item itself, even when it is a reference. `reference` then tells Params to rewrite
    // its `$ref` instead of reading it as a parameter.
    const In* entry;
    bool reference;
  };
  std::vector<Param> params;
};

// Peeked: checking a large description looks at every parameter once, and
// reads few of them whole.
std::string_view TextOf(const In& node, std::string_view key) {
  auto v = node.Peek(key);
  return v ? v->as_string() : std::string_view();
}

// Holds nothing but a reference to the 2.0 root, so the document must outlive it, and its public
// methods can be called in any order.
class Converter {
 public:
  explicit Converter(const In& doc) : doc_(doc) {}

  // Only the paths can be refused. The first refused operation ends the run, and no partial
  // document is returned.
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

  // What Run refuses, found without converting anything: the first
  // operation, in the order Run meets them, that it could not convert.
  Status Check() const {
    const In* paths = doc_.Find("paths");
    if (paths == nullptr) return {};
    for (const auto& [path, item] : paths->members()) {
      // Sorted once per path item, since each of its methods inherits from the same lists.
      // OperationInputs below is the very test Operation makes, which keeps Check and Run in
      // agreement.
      SortedParams shared = ClassifyAll(item.Find("parameters"));
      for (std::string_view method : kMethods) {
        const In* op = item.Find(method);
        // PathItem skips a method that is not an object in the same way; the two tests must stay
        // alike.
        if (op == nullptr || !op->is_object()) continue;
        if (auto inputs = OperationInputs(path, method, *op, shared); !inputs) return std::unexpected(inputs.error());
      }
    }
    return {};
  }

  // The parts of Run's document one at a time: the parameters of a path
  // item (none when it has none), one shared schema or parameter of
  // `components` (none when Run would give none).
  std::optional<Value> PathParameters(const In& item) const {
    // The result is also none when the list holds only body or form parameters: those go into the
    // operations' request bodies and are never written on the path item.
    SortedParams shared = ClassifyAll(item.Find("parameters"));
    if (shared.params.empty()) return std::nullopt;
    return Value(Params(shared.params));
  }
  // Of one operation, the members that say what it takes (`parameters` and
  // `requestBody`), as Run converts them: all the index reads of it.
  Result<Value> ConvertOperationInputs(std::string_view path, std::string_view method, const In& item,
                                       const In& op) const {
    // The path item's list is sorted again on each call, because an operation is converted here
    // without its siblings.
    auto inputs = OperationInputs(path, method, op, ClassifyAll(item.Find("parameters")));
    if (!inputs) return std::unexpected(inputs.error());
    Object out;
    SetInputs(op, *inputs, out);
    return Value(std::move(out));
  }
  std::optional<Value> SharedSchema(std::string_view name) const {
    const In* defs = doc_.Find("definitions");
    if (defs == nullptr || !defs->is_object()) return std::nullopt;
    const In* schema = defs->Find(name);
    if (schema == nullptr) return std::nullopt;
    return Schema(*schema);
  }
  std::optional<Value> SharedParameter(std::string_view name) const {
    const In* shared = doc_.Find("parameters");
    if (shared == nullptr || !shared->is_object()) return std::nullopt;
    const In* p = shared->Find(name);
    if (p == nullptr) return std::nullopt;
    const std::string_view in = TextOf(*p, "in");
    // The same filter as in Components, so a shared body or form parameter is missing from the
    // pieces just as it is from the whole document.
    if (in == "body" || in == "formData") return std::nullopt;
    return Parameter(*p);
  }
  // Whether the shared schemas are converted one by one exactly as Run
  // converts them all: Run reads the `definitions` object itself as a
  // schema, so members named like the keywords it rewrites would differ.
  bool SharedSchemasConvertOneByOne() const {
    // For instance, Run turns a definition named `x-nullable` into one named `nullable`, while
    // SharedSchema would find it under its own name. The test looks at names alone, so one such
    // definition sends every schema reference through the whole document.
    const In* defs = doc_.Find("definitions");
    return defs == nullptr || (defs->Find("$ref") == nullptr && defs->Find("type") == nullptr &&
                               defs->Find("x-nullable") == nullptr);
  }

 private:
  Array Servers() const {
    const std::string host = dom::TextAt(doc_, "host");
    const std::string base = dom::TextAt(doc_, "basePath");
    Array out;
    // Without a host there is nothing to build an absolute URL from, so the single server is the
    // relative base path, or "/" when that is empty too.
    if (host.empty()) {
      out.push_back(Object{});
      out.back().as_object().Set("url", base.empty() ? "/" : base);
      return out;
    }
    std::vector<std::string> schemes = dom::TextItems(doc_.Find("schemes"));
    // For a missing `schemes`, 2.0 means the scheme the description was fetched with. The document
    // does not tell that, so https is assumed.
    if (schemes.empty()) schemes.push_back("https");
    // One server per scheme: with `http` and `https` listed, the same host and base path appear
    // twice.
    for (const auto& scheme : schemes) {
      out.push_back(Object{});
      out.back().as_object().Set("url", scheme + "://" + host + base);
    }
    return out;
  }

  // Writes a section only when its 2.0 counterpart is an object. A section can still come out
  // empty, as `parameters` does when all the shared ones are body or form parameters.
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
      // A shared response belongs to no operation, so its media types come from the document's
      // `produces`, or the JSON default, whatever the operations using it declare.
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

  // A scheme of a type not handled below keeps only its description.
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
      // 2.0 names one flow in `flow`, while 3.0 keys its flows by name, and two names change:
      // `accessCode`, for example, becomes `authorizationCode`. The first column has no repeats,
      // so `flow` is moved from at most once. An unknown name leaves `flows` empty.
      for (auto [from, to] : kFlows) {
        if (kind == from) flows.Set(std::string(to), std::move(flow));
      }
      out.Set("flows", std::move(flows));
    }
    return out;
  }

  // An operation's list replaces the document's and is not merged with it: if the document says
  // JSON and the operation XML, the result is XML alone. A null `op` asks for the document's list
  // only.
  std::vector<std::string> MediaTypes(const In* op, std::string_view key) const {
    std::vector<std::string> types = op != nullptr ? dom::TextItems(op->Find(key)) : std::vector<std::string>{};
    if (types.empty()) types = dom::TextItems(doc_.Find(key));
    return types;
  }
  // Unlike Produces this has no default and may return an empty list. The right fallback depends
  // on the kind of body, so BodyFromParameter and BodyFromForm each choose their own.
  std::vector<std::string> Consumes(const In* op) const { return MediaTypes(op, "consumes"); }
  std::vector<std::string> Produces(const In* op) const {
    auto types = MediaTypes(op, "produces");
    if (types.empty()) types.push_back("application/json");
    return types;
  }

  static Value Response(const In& r, const std::vector<std::string>& produces) {
    // A reference is written alone, without any members beside it, because 3.0 ignores siblings of
    // `$ref`.
    if (const In* ref = r.Find("$ref"); ref != nullptr && ref->is_string()) {
      Object out;
      out.Set("$ref", RewriteRef(ref->as_string()));
      return out;
    }
    Object out;
    // Written unconditionally, because 3.0 requires a description on every response.
    out.Set("description", dom::TextAt(r, "description"));
    CopyExtensions(r, out);
    // Without a schema there is no `content`: in 2.0 that means the response has no body.
    if (const In* schema = r.Find("schema")) out.Set("content", Content(produces, Schema(*schema)));
    if (const In* headers = r.Find("headers"); headers != nullptr && headers->is_object()) {
      Object converted;
      for (const auto& [name, h] : headers->members()) {
        Object header;
        CopyMembers(h, header, {"description"});
        // 2.0 puts the type keywords directly on the header; 3.0 wants them inside a schema.
        header.Set("schema", SimpleSchema(h));
        converted.Append(std::string(name), std::move(header));
      }
      out.Set("headers", std::move(converted));
    }
    return out;
  }

  // Sorts one parameter entry. A reference to a shared body or form parameter
  // is looked through, since 3.0 has no shared parameter of those kinds.
  void Classify(const In& entry, SortedParams& inputs) const {
    // Results come back in the order of these keys: `found[0]` is `$ref` and `found[1]` is `in`.
    static constexpr std::string_view kKeys[] = {"$ref", "in"};
    std::optional<In> found[2];
    entry.Peek(kKeys, found);
    const In* p = &entry;
    std::string_view in = found[1] ? found[1]->as_string() : std::string_view();
    if (found[0] && found[0]->is_string()) {
      p = ResolveLocalRef(doc_, found[0]->as_string());
      if (p == nullptr) {
        // A reference that does not resolve is kept as a parameter reference; it is neither
        // dropped nor refused here.
        inputs.params.push_back({&entry, true});
        return;
      }
      in = TextOf(*p, "in");
    }
    // Body and form entries are stored as the resolved parameter, since their content is folded
    // into a request body. The last branch stores the entry itself, which preserves the reference.
    // An entry without `in` lands there too.
    if (in == "body") {
      inputs.body.push_back(p);
    } else if (in == "formData") {
      inputs.form.push_back(p);
    } else {
      inputs.params.push_back({&entry, p != &entry});
    }
  }

  // A null list gives empty groups, so callers can pass the result of Find directly.
  SortedParams ClassifyAll(const In* list) const {
    SortedParams inputs;
    if (list == nullptr) return inputs;
    for (const auto& entry : list->items()) Classify(entry, inputs);
    return inputs;
  }

  // A reference keeps pointing at the shared parameter, which moves under
  // `components`.
  static Array Params(const std::vector<SortedParams::Param>& params) {
    Array out;
    out.reserve(params.size());
    // Schema serves here for its `$ref` rewriting: `#/parameters/Limit` becomes
    // `#/components/parameters/Limit`.
    for (const auto& p : params) out.push_back(p.reference ? Schema(*p.entry) : Parameter(*p.entry));
    return out;
  }

  // `path` is used only in the text of a refusal. Shared body and form parameters are not written
  // on the path item but handed to each operation.
  Result<Value> PathItem(const std::string& path, const In& item) const {
    Object out;
    CopyMembers(item, out, {"summary", "description"});
    CopyExtensions(item, out);
    SortedParams shared = ClassifyAll(item.Find("parameters"));
    if (!shared.params.empty()) out.Set("parameters", Params(shared.params));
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
    // For a body, the name decides between override and refusal. An operation with body `pet`
    // ignores a path item's body `pet`, but a path item's body `order` is added as a second one,
    // which OperationInputs then refuses.
    for (const In* p : shared) {
      const std::string_view name = TextOf(*p, "name");
      bool redeclared = std::any_of(own.begin(), own.end(), [&](const In* o) { return TextOf(*o, "name") == name; });
      if (!redeclared) own.push_back(p);
    }
  }

  // The operation's own parameters and what it inherits from its path item,
  // or the converter's refusal.
  Result<SortedParams> OperationInputs(std::string_view path, std::string_view method, const In& op,
                                 const SortedParams& shared) const {
    // Only body and form parameters are inherited here. The path item's other parameters are
    // written on the 3.0 path item, where they apply to its operations anyway.
    SortedParams inputs = ClassifyAll(op.Find("parameters"));
    Inherit(inputs.body, shared.body);
    Inherit(inputs.form, shared.form);
    // One body without form fields passes, and so does any number of form fields without a body.
    // Two bodies, or one body with one field, go on to the errors.
    if (inputs.body.size() <= 1 && (inputs.body.empty() || inputs.form.empty())) return inputs;
    std::string where = std::string(method) + " " + std::string(path);
    // Only the method is put in upper case, as in `GET /pets/{petId}`; the path keeps its
    // spelling.
    std::transform(where.begin(), where.begin() + static_cast<std::ptrdiff_t>(method.size()), where.begin(), ::toupper);
    if (inputs.body.size() > 1) return Fail(where + ": operation has more than one body parameter");
    return Fail(where + ": operation has both body and formData parameters");
  }

  Result<Value> Operation(std::string_view path, std::string_view method, const In& op, const SortedParams& shared) const {
    auto checked = OperationInputs(path, method, op, shared);
    if (!checked) return std::unexpected(checked.error());
    SortedParams& inputs = *checked;

    Object out;
    CopyMembers(op, out, {"operationId", "summary", "description", "tags", "deprecated", "security", "externalDocs"});
    CopyExtensions(op, out);
    SetInputs(op, inputs, out);
    Object responses;
    if (const In* in = op.Find("responses")) {
      const std::vector<std::string> produces = Produces(&op);
      for (const auto& [code, r] : in->members()) responses.Append(std::string(code), Response(r, produces));
    }
    // Set even when empty, because 3.0 requires `responses` on an operation.
    out.Set("responses", std::move(responses));
    return Value(std::move(out));
  }

  // What the operation takes in 3.0: its parameters and its request body.
  void SetInputs(const In& op, const SortedParams& inputs, Object& out) const {
    if (!inputs.params.empty()) out.Set("parameters", Params(inputs.params));
    // Both branches write `requestBody`, but at most one runs, because OperationInputs has refused
    // any operation with a body and form fields.
    if (!inputs.body.empty()) out.Set("requestBody", BodyFromParameter(*inputs.body.front(), &op));
    if (!inputs.form.empty()) out.Set("requestBody", BodyFromForm(inputs.form, &op));
  }

  // The parameter's `name` is dropped, as a 3.0 request body has none.
  Value BodyFromParameter(const In& p, const In* op) const {
    std::vector<std::string> types = Consumes(op);
    if (types.empty()) types.push_back("application/json");
    Object body;
    CopyMembers(p, body, {"description", "required"});
    const In* schema = p.Find("schema");
    // A body without a schema gets the empty one, which accepts any value.
    body.Set("content", Content(types, schema != nullptr ? Schema(*schema) : Value(Object{})));
    return body;
  }

  // Folds the fields into one object schema with a property each. A required `title` and an
  // optional file `photo` give two properties, `required` listing only `title`, and
  // `multipart/form-data` when no `consumes` applies.
  Value BodyFromForm(const std::vector<const In*>& fields, const In* op) const {
    Object properties;
    Array required;
    bool hasFile = false;
    for (const In* f : fields) {
      const std::string name = dom::TextAt(*f, "name");
      Value schema = SimpleSchema(*f);
      if (const In* desc = f->Find("description")) schema.as_object().Set("description", Copy(*desc));
      properties.Set(name, std::move(schema));
      // 2.0 marks each field with a boolean, while an object schema lists the names of its
      // required properties.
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
    // A file cannot sensibly travel URL-encoded, so a single file field switches the default to
    // multipart. A declared `consumes` takes precedence.
    if (types.empty()) types.push_back(hasFile ? "multipart/form-data" : "application/x-www-form-urlencoded");
    Object body;
    body.Set("content", Content(types, schema));
    return body;
  }

  const In& doc_;
};

// A Swagger 2.0 description as the 3.x document ConvertSwagger2 makes of it,
// upgraded one piece at a time as the reader asks: an operation, a path
// item's parameters, a shared schema or parameter a reference names. Each
// piece is converted by the same code as the whole, so they agree.
class UpgradingSource final : public DocumentSource {
 public:
  explicit UpgradingSource(dom::Tree tree) : tree_(std::move(tree)), converter_(tree_.root()) {}

  // The 2.0 root as read, not an upgraded one. PathParameters and Operation take nodes of that
  // form and convert them.
  const dom::Node& Root() const override { return tree_.root(); }
  std::string OpenAPI() const override { return "3.0.3"; }
  std::span<const std::string_view> Methods() const override { return kMethods; }
  // The upgrade copies a path item's own methods; a `$ref` on it is dropped.
  bool FollowsItemReferences() const override { return false; }

  // Unlike Shared, neither this nor Operation remembers its result: each call converts again and
  // keeps another piece.
  const dom::Node* PathParameters(std::string_view, const dom::Node& item) override {
    auto converted = converter_.PathParameters(item);
    return converted ? Keep(*converted) : nullptr;
  }

  const dom::Node* Operation(std::string_view path, std::string_view method, const dom::Node& item,
                             const dom::Node& op) override {
    // Checked when the description was loaded, so it converts.
    auto converted = converter_.ConvertOperationInputs(path, method, item, op);
    return converted ? Keep(*converted) : nullptr;
  }

  const dom::Node* Target(std::string_view ref) override {
    auto tokens = LocalRefTokens(ref);
    if (!tokens) return nullptr;
    std::span<const std::string> path(*tokens);
    // References arrive in their 3.0 spelling. For `#/components/schemas/Pet/properties/id`, the
    // first three tokens select the shared schema `Pet`, and `properties/id` is then resolved
    // inside its converted form.
    if (path.size() >= 3 && path[0] == "components" &&
        (path[1] == "parameters" || (path[1] == "schemas" && converter_.SharedSchemasConvertOneByOne()))) {
      const dom::Node* shared = Shared(path[1], path[2]);
      return shared != nullptr ? ResolveTokens(*shared, path.subspan(3)) : nullptr;
    }
    return ResolveTokens(Whole(), path);
  }

 private:
  // Takes ownership of a converted piece. The returned pointer stays good for as long as this
  // source lives.
  const dom::Node* Keep(const json::Value& value) {
    pieces_.push_back(dom::FromValue(value));
    return &pieces_.back().root();
  }

  // One shared schema or parameter in its 3.x form, converted once.
  const dom::Node* Shared(const std::string& kind, const std::string& name) {
    // The entry starts out null and stays so when the name is not found, so a failed lookup is
    // remembered as well and not repeated.
    auto [at, added] = shared_.try_emplace({kind, name}, nullptr);
    if (added) {
      auto converted = kind == "schemas" ? converter_.SharedSchema(name) : converter_.SharedParameter(name);
      if (converted) at->second = Keep(*converted);
    }
    return at->second;
  }

  // The whole 3.x document, for references to anything else (rare): made
  // once, the first time one is followed.
  const dom::Node& Whole() {
    // A null `whole_` means not yet tried. If Run refuses, it points at `null_`, so the run is not
    // repeated and there is still a node to return.
    if (!whole_) {
      auto converted = converter_.Run();
      whole_ = converted ? Keep(*converted) : &null_;
    }
    return *whole_;
  }

  // Must stay declared before `converter_`, which is initialised with a reference to this tree's
  // root.
  dom::Tree tree_;
  Converter converter_;
  // A deque, because adding at its end leaves existing elements in place; a vector would move them
  // and break the pointers already handed out.
  std::deque<dom::Tree> pieces_;
  std::map<std::pair<std::string, std::string>, const dom::Node*> shared_;
  const dom::Node* whole_ = nullptr;
  dom::Node null_;
};

}  // namespace

Result<json::Value> ConvertSwagger2(const dom::Node& doc) { return Converter(doc).Run(); }

Status CheckSwagger2(const dom::Node& doc) { return Converter(doc).Check(); }

// Nothing is converted here; the work starts with the first piece asked for.
std::unique_ptr<DocumentSource> Swagger2Source(dom::Tree tree) {
  return std::make_unique<UpgradingSource>(std::move(tree));
}

}  // namespace ostrel::openapi
