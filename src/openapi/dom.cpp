/*
 * Parses JSON text into a table of where its containers open and close, and reads their contents
 * later through nodes that hold a table place and a pointer to the TreeData. ParseKeeping runs the
 * reader over the text first, then moves the text in and reads the root value from it, so that
 * nodes refer to the kept text. The lookups on Node go through that TreeData, while FromValue and
 * ToValue convert from and to the shared JSON model.
 */
#include "openapi/dom.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "base/prefault.h"
#include "json/parse.h"
#include "json/reader.h"
#include "openapi/dom_tree.h"

namespace ostrel::openapi::dom {

std::span<const Member> Node::members() const {
  return is_object() ? u_.tree->Members(count_) : std::span<const Member>();
}

std::span<const Node> Node::items() const { return is_array() ? u_.tree->Items(count_) : std::span<const Node>(); }

std::optional<Node> Node::Peek(std::string_view key) const {
  std::optional<Node> out;
  Peek(std::span(&key, 1), std::span(&out, 1));
  return out;
}

// `out` must be at least as long as `keys`. A node that is no object leaves it as the caller
// filled it.
void Node::Peek(std::span<const std::string_view> keys, std::span<std::optional<Node>> out) const {
  if (is_object()) u_.tree->Peek(count_, keys, out);
}

const Node* Node::Find(std::string_view key) const {
  auto all = members();
  // The binary search holds because members() is sorted with one member per key.
  auto it = std::lower_bound(all.begin(), all.end(), key, [](const Member& m, std::string_view k) { return m.key < k; });
  return it != all.end() && it->key == key ? &it->value : nullptr;
}

Tree::Tree() = default;
// A move hands over the pointer while the TreeData stays where it is, so the tree pointers inside
// nodes stay good.
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

const Node& Tree::root() const {
  // Shared by trees that own nothing, whether default-made or moved from.
  static const Node null;
  return data_ ? data_->root : null;
}

namespace {

// Parsing records the containers and nothing else; their contents are read
// when asked for.
class Recorder {
 public:
  explicit Recorder(std::vector<TreeData::Container>& out) : out_(out) {}

  bool Null() { return true; }
  bool Bool(bool) { return true; }
  bool Number(std::string_view, bool) { return true; }
  bool String(std::string_view) { return true; }
  bool Key(std::string_view) { return true; }
  bool StartObject(size_t at) { return Open(at); }
  bool EndObject(size_t at) { return Close(at); }
  bool StartArray(size_t at) { return Open(at); }
  bool EndArray(size_t at) { return Close(at); }

 private:
  bool Open(size_t at) {
    // Places are kept rather than pointers, since out_ may move as it grows. Containers are
    // numbered as they open, so one comes before those it holds.
    open_.push_back(static_cast<uint32_t>(out_.size()));
    out_.push_back({static_cast<uint32_t>(at)});
    return true;
  }
  bool Close(size_t at) {
    TreeData::Container& c = out_[open_.back()];
    open_.pop_back();
    c.close = static_cast<uint32_t>(at);
    // The place after everything nested in this container, so a walk can step over it. In
    // `[{},[1]]` the outer array is 0 with next 3, `{}` is 1 with next 2, and `[1]` is 2 with next
    // 3.
    c.next = static_cast<uint32_t>(out_.size());
    return true;
  }

  std::vector<TreeData::Container>& out_;
  std::vector<uint32_t> open_;
};

}  // namespace

Result<Tree> Parse(std::string_view text) {
  std::string copy(text);
  return ParseKeeping(copy);
}

Result<Tree> ParseKeeping(std::string& text) {
  // Offsets are kept in 32 bits; descriptions are bounded far below that.
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    return Fail("syntax error at byte 0: document larger than 4 GiB");
  }
  auto data = std::make_unique<TreeData>();
  // A guess at the count spares copies as the table grows. Descriptions fill
  // about a third of it, so its first half is mapped in one call (base/
  // prefault.h) and the rest only if it is reached.
  data->containers.reserve(text.size() / 16);
  PrefaultForWrite(data->containers.data(), data->containers.capacity() * sizeof(TreeData::Container) / 2);
  Recorder recorder(data->containers);
  json::Reader<Recorder, /*kDecode=*/false> reader(text, recorder, json::ReadOptions{.max_depth = json::kMaxDepth});
  if (!reader.Run()) {
    return Fail("syntax error at byte " + std::to_string(reader.failure().at) + ": " +
                std::string(reader.failure().what));
  }
  // Has to come after Run, which may fail and must then leave the caller's text whole, and before
  // ReadValue, since moving a short string changes where its characters are.
  data->source = std::move(text);
  const char* p = TreeData::SkipSeparators(data->source.c_str());
  uint32_t first = 0;
  data->root = data->ReadValue(p, first);
  return TreeData::Wrap(std::move(data));
}

Tree FromValue(const json::Value& value) {
  auto data = std::make_unique<TreeData>();
  data->root = data->Convert(value);
  return TreeData::Wrap(std::move(data));
}

json::Value ToValue(const Node& node) {
  switch (node.kind()) {
    case Node::Kind::Null:
      return json::Value();
    case Node::Kind::Bool:
      return json::Value(node.as_bool());
    case Node::Kind::Number:
      return json::Value(node.as_number());
    case Node::Kind::String:
      return json::Value(node.as_string());
    case Node::Kind::Array: {
      json::Array items;
      for (const auto& item : node.items()) items.push_back(ToValue(item));
      return json::Value(std::move(items));
    }
    case Node::Kind::Object: {
      json::Object members;
      // Members come in key order, not in the order of the text, and their keys are unique, so
      // appending makes no duplicates.
      for (const auto& m : node.members()) members.Append(std::string(m.key), ToValue(m.value));
      return json::Value(std::move(members));
    }
  }
  return json::Value();
}

std::string TextAt(const Node& node, std::string_view key) {
  const Node* v = node.Find(key);
  return v != nullptr ? std::string(v->as_string()) : std::string();
}

std::vector<std::string> TextItems(const Node* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (const auto& item : list->items()) {
    if (item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}

}  // namespace ostrel::openapi::dom
