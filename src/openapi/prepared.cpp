#include "openapi/prepared.h"

#include <cstring>
#include <map>

#include "openapi/document_builder.h"
#include "openapi/dom_outline.h"
#include "openapi/params.h"
#include "openapi/specverb.h"
#include "openapi/swagger2.h"

namespace ostrel::openapi {

namespace {

// The index: this header, then the outline of the text.
constexpr char kMagic[8] = {'O', 'S', 'T', 'R', 'I', 'D', 'X', '1'};
struct IndexHeader {
  char magic[8] = {};
  uint32_t version = 0;  // 2 or 3, as loading read the text
  uint32_t reserved = 0;
};
static_assert(sizeof(IndexHeader) == 16);

// The document's top levels are listed: the root (depth 0), the paths and
// the components (1), each path item and each kind of component (2). Each
// operation is a piece whose operationId the outline holds. Larger
// containers are listed too, so that reading what one operation uses parses
// a few kilobytes at most.
// A text of many small members would have an outline many times its size;
// such a text is loaded whole instead.
dom::OutlineOptions IndexOutline(size_t textSize) {
  dom::OutlineOptions options;
  options.listed_depth = 2;
  options.piece_bytes = 8192;
  options.peek_keys = {"operationId"};
  options.max_bytes = textSize + 65536;
  return options;
}

std::optional<std::string> IndexOf(const dom::Tree& tree, size_t textSize, int version) {
  auto outline = dom::MakeOutline(tree, IndexOutline(textSize));
  if (!outline) return std::nullopt;
  IndexHeader header;
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = static_cast<uint32_t>(version);
  std::string index(reinterpret_cast<const char*>(&header), sizeof header);
  index += *outline;
  return index;
}

// The `spec` of a tree that loaded whole when the index was made: the checks
// that loading makes of the whole text were passed then.
Result<spec> LoadChecked(dom::Tree tree, int version) {
  auto doc = version == 2 ? IndexDocument(Swagger2Source(std::move(tree))) : BuildDocument(std::move(tree));
  if (!doc || (*doc)->paths.empty()) return Fail("prepared index: the description does not load");
  return newSpec(std::move(*doc));
}

// parseSwagger of `raw`, and into `index` the prepared index of `raw` when
// it is a JSON description that loads: the text is parsed once for both.
Result<spec> ParseSwaggerPreparing(std::string raw, std::string& index) {
  const size_t size = raw.size();
  auto parsed = dom::ParseKeeping(raw);
  if (!parsed) return ParseYaml(raw);
  const int version = JsonTreeVersion(parsed->root());
  std::optional<std::string> made;
  if (version != 0) made = IndexOf(*parsed, size, version);
  auto s = LoadJsonTree(std::move(*parsed), version);
  if (s && made) index = std::move(*made);
  return s;
}

}  // namespace

std::optional<std::string> PrepareIndex(std::string_view text) {
  std::string index;
  if (!ParseSwaggerPreparing(std::string(text), index) || index.empty()) return std::nullopt;
  return index;
}

PreparedDescription PreparedInMemory(std::string_view text, std::string_view index, std::shared_ptr<const void> owner) {
  return {dom::TextInMemory(text), index, std::move(owner)};
}

Result<spec> ParsePrepared(PreparedDescription description) {
  IndexHeader header;
  if (description.index.size() >= sizeof header) std::memcpy(&header, description.index.data(), sizeof header);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && (header.version == 2 || header.version == 3)) {
    auto tree = dom::ReadOutline(description.text, description.index.substr(sizeof header), description.owner);
    if (tree) {
      if (auto s = LoadChecked(std::move(*tree), static_cast<int>(header.version))) return s;
    }
  }
  std::string whole;
  if (!description.text->Read(0, description.text->Size(), whole)) {
    return Fail(Specverb("the description changed while it was read"));
  }
  return ParseSwaggerKeeping(std::move(whole));
}

namespace {

// What the surface reads of a description, as text: every operation with its
// inputs, each schema written out once and named by its place in the order
// met afterwards, so that shared and recursive schemas read alike in two
// loads of one text.
class Reading {
 public:
  std::string Of(const spec& s, const operation& op) {
    std::string out = std::string(op.method) + " " + std::string(op.path) + " " + std::string(op.operationID) + "\n";
    out += " query:";
    for (const auto& p : queryParamsOf(op)) out += Param(p);
    out += "\n form:";
    for (const auto& p : formParamsOf(op)) out += Param(p);
    out += "\n body: " + Schema(bodySchema(s, op));
    for (const auto* list : {&op.item->Parameters(), &op.op->Parameters()}) {
      out += "\n parameters:";
      for (const auto& p : *list) out += " " + Parameter(p);
    }
    out += "\n request body: ";
    if (const auto& body = op.op->RequestBody(); body) {
      out += "[" + body->ref + "]";
      if (body->value != nullptr) {
        out += body->value->required ? "required" : "optional";
        for (const auto& [type, media] : body->value->content) {
          out += " " + type + "=" + (media.schema ? "[" + media.schema->ref + "]" + Schema(media.schema->value) : "-");
        }
      }
    }
    return out + "\n";
  }

 private:
  static std::string Param(const param& p) {
    return " " + p.Name + ":" + p.Type + (p.Required ? "!" : "") + (p.secret ? "*" : "") + "(" + p.Description + ")";
  }

  std::string Parameter(const ParameterRef& p) {
    std::string out = "[" + p.ref + "]";
    if (p.value == nullptr) return out + "unresolved";
    const auto& v = *p.value;
    out += v.name + "/" + v.in + (v.required ? "!" : "") + "(" + v.description + ")";
    if (v.schema) out += "[" + v.schema->ref + "]" + Schema(v.schema->value);
    return out;
  }

  std::string Schema(const openapi::Schema* s) {
    if (s == nullptr) return "none";
    auto [it, added] = seen_.try_emplace(s, seen_.size());
    if (!added) return "#" + std::to_string(it->second);
    std::string out = "{#" + std::to_string(it->second) + " types:";
    for (const auto& t : s->types) out += t + ",";
    out += " format:" + s->format + " desc:" + s->description + (s->nullable ? " nullable" : "") +
           (s->write_only ? " writeOnly" : "") + " required:";
    for (const auto& r : s->required) out += r + ",";
    for (const auto& [name, ref] : s->properties) out += " " + name + "[" + ref.ref + "]=" + Schema(ref.value);
    if (s->items) out += " items[" + s->items->ref + "]=" + Schema(s->items->value);
    return out + "}";
  }

  std::map<const openapi::Schema*, size_t> seen_;
};

std::vector<const operation*> AllOperations(const spec& s) {
  std::vector<const operation*> all;
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) all.push_back(&op);
  }
  return all;
}

}  // namespace

Status CheckPrepared(std::string_view text, std::string_view index) {
  auto whole = ParseSwaggerKeeping(std::string(text));
  if (!whole) return FailPrefix("the description does not load: ", whole.error());
  auto prepared = ParsePrepared(PreparedInMemory(text, index));
  if (!prepared) return FailPrefix("the description does not load through its index: ", prepared.error());
  if (whole->doc->openapi != prepared->doc->openapi || whole->doc->info.version != prepared->doc->info.version) {
    return Fail("the document's version members read differently through the index");
  }
  if (whole->ops.size() != prepared->ops.size()) return Fail("the index holds another number of paths");
  auto wanted = AllOperations(*whole), got = AllOperations(*prepared);
  if (wanted.size() != got.size()) return Fail("the index holds another number of operations");
  Reading fromWhole, fromIndex;
  for (size_t i = 0; i < wanted.size(); ++i) {
    std::string want = fromWhole.Of(*whole, *wanted[i]);
    std::string have = fromIndex.Of(*prepared, *got[i]);
    if (want != have) {
      return Fail("operation " + std::string(wanted[i]->method) + " " + std::string(wanted[i]->path) +
                  " reads differently through the index:\n" + have + "instead of:\n" + want);
    }
  }
  return {};
}

}  // namespace ostrel::openapi
