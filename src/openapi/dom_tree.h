// The data behind a dom::Tree, shared by the files that make trees: parsing
// (dom.cpp) and reading an outline (dom_outline.cpp), made at build time or
// when a file is first loaded.
// Internal to the openapi module.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/reader.h"
#include "openapi/dom.h"

namespace ostrel::openapi::dom {

class OutlinedTree;
std::span<const Member> OutlinedMembers(const OutlinedTree& tree, uint32_t index);
std::span<const Node> OutlinedItems(const OutlinedTree& tree, uint32_t index);
void OutlinedPeek(const OutlinedTree& tree, uint32_t index, std::span<const std::string_view> keys,
                  std::span<std::optional<Node>> out);

// Blocks of objects whose addresses never change: a container's members or
// items, or a text, are one run inside a block. Blocks start small and grow,
// since most trees are either small or read only in part.
template <class T>
class Arena {
 public:
  T* Take(size_t n) {
    if (room_ < n) {
      block_ = std::min(block_ * 2, kLargest);
      size_t size = std::max(n, block_);
      // Left uninitialised: the caller writes every object it takes.
      blocks_.push_back(std::unique_ptr<T[]>(new T[size]));
      next_ = blocks_.back().get();
      room_ = size;
    }
    T* out = next_;
    next_ += n;
    room_ -= n;
    return out;
  }

 private:
  static constexpr size_t kLargest = 64 * 1024 / sizeof(T);
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t block_ = 8;
  T* next_ = nullptr;
  size_t room_ = 0;
};

struct TreeData {
  // One object or array of the text, as parsing met it. The table holds one
  // per container of the text, so it is kept small; what reading gives is
  // kept apart, for the few containers read.
  struct Container {
    uint32_t open = 0;      // offset of the opening bracket
    uint32_t close = 0;     // offset of the closing bracket
    uint32_t next = 0;      // the first container after this one and everything inside it
    mutable uint32_t read = 0;  // 1 + its place in `children` once read, else 0
  };
  struct Children {
    const void* first;  // Member[] or Node[]
    uint32_t count;
  };

  std::string source;
  std::vector<Container> containers;
  mutable std::vector<Children> children;
  Node root;
  // What reading containers makes: runs of members and items, and the texts
  // of strings written with escapes (all other texts are views of `source`).
  mutable Arena<Member> members;
  mutable Arena<Node> items;
  mutable Arena<char> texts;
  mutable std::vector<Member> scratch;
  // Set for a tree read from an outline (dom_outline.h) instead of parsed:
  // its containers are the outline's, and what each holds is read from the
  // outline, or parsed from its own stretch of the text, when first asked
  // for. `containers` and `source` are then unused.
  std::shared_ptr<const OutlinedTree> outlined;

  static Node Scalar(Node::Kind kind) {
    Node n;
    n.kind_ = kind;
    return n;
  }
  static Node Bool(bool b) {
    Node n = Scalar(Node::Kind::Bool);
    n.u_.boolean = b;
    return n;
  }
  static Node Number(double d) {
    Node n = Scalar(Node::Kind::Number);
    n.u_.number = d;
    return n;
  }
  static Node Text(std::string_view s) {
    Node n = Scalar(Node::Kind::String);
    n.u_.text = s.data();
    n.count_ = static_cast<uint32_t>(s.size());
    return n;
  }
  Node ContainerNode(bool object, uint32_t index) const {
    Node n = Scalar(object ? Node::Kind::Object : Node::Kind::Array);
    n.count_ = index;
    n.u_.tree = this;
    return n;
  }
  static uint32_t IndexOf(const Node& n) { return n.count_; }
  // The data of a container node's tree.
  static const TreeData* TreeOf(const Node& n) { return n.u_.tree; }
  static const TreeData* Of(const Tree& tree) { return tree.data_.get(); }
  static Tree Wrap(std::unique_ptr<TreeData> data) {
    Tree tree;
    tree.data_ = std::move(data);
    return tree;
  }

  std::string_view Store(std::string_view s) const {
    if (s.empty()) return std::string_view();
    char* out = texts.Take(s.size());
    std::memcpy(out, s.data(), s.size());
    return std::string_view(out, s.size());
  }

  std::span<const Member> Members(uint32_t index) const {
    if (outlined) return OutlinedMembers(*outlined, index);
    const Container& c = containers[index];
    if (c.read == 0) ReadObject(index);
    const Children& read = children[c.read - 1];
    return {static_cast<const Member*>(read.first), read.count};
  }

  std::span<const Node> Items(uint32_t index) const {
    if (outlined) return OutlinedItems(*outlined, index);
    const Container& c = containers[index];
    if (c.read == 0) ReadArray(index);
    const Children& read = children[c.read - 1];
    return {static_cast<const Node*>(read.first), read.count};
  }

  void SetChildren(uint32_t index, const void* first, size_t count) const {
    children.push_back({first, static_cast<uint32_t>(count)});
    containers[index].read = static_cast<uint32_t>(children.size());
  }

  // Reading a container that parsing already checked: blanks, commas and
  // colons need no looking at, and a nested container is stepped over
  // through the table without reading a byte of it.
  static const char* SkipSeparators(const char* p) {
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t' || *p == ',' || *p == ':') ++p;
    return p;
  }

  // The end of the string whose text starts at `start` (its closing quote),
  // and whether it holds escapes. Plain runs are passed over sixteen bytes
  // at a time; an escape's second byte is never taken for the end.
  const char* StringEnd(const char* start, bool& escaped) const {
    const char* end = source.data() + source.size();
    const char* p = start;
    escaped = false;
    for (;;) {
      p += json::reader_detail::PlainRun(p, end);
      if (*p == '"') return p;
      if (*p == '\\') {
        escaped = true;
        p += 2;
      } else {
        ++p;
      }
    }
  }

  // A text value: a view of the source, or of a kept copy when it holds
  // escapes.
  std::string_view ReadText(const char*& p) const {
    std::string decoded;
    std::string_view text = ReadKey(p, decoded);
    return text.data() == decoded.data() ? Store(decoded) : text;
  }

  Node ReadValue(const char*& p, uint32_t& child) const {
    switch (*p) {
      case '{':
      case '[': {
        Node n = ContainerNode(*p == '{', child);
        p = source.data() + containers[child].close + 1;
        child = containers[child].next;
        return n;
      }
      case '"': return Text(ReadText(p));
      case 't': p += 4; return Bool(true);
      case 'f': p += 5; return Bool(false);
      case 'n': p += 4; return Scalar(Node::Kind::Null);
      default: {
        const char* start = p;
        while ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E') ++p;
        double d = 0;
        json::reader_detail::ToDouble(std::string_view(start, static_cast<size_t>(p - start)), d);
        return Number(d);
      }
    }
  }

  // A key's text without keeping it: a view of the source, or of `buffer`
  // when it holds escapes.
  std::string_view ReadKey(const char*& p, std::string& buffer) const {
    const char* start = ++p;
    bool escaped = false;
    const char* end = StringEnd(start, escaped);
    p = end + 1;
    std::string_view text(start, static_cast<size_t>(end - start));
    if (!escaped) return text;
    buffer.clear();
    json::AppendUnescaped(text, buffer);
    return buffer;
  }

  void SkipValue(const char*& p, uint32_t& child) const {
    switch (*p) {
      case '{':
      case '[':
        p = source.data() + containers[child].close + 1;
        child = containers[child].next;
        return;
      case '"': {
        bool escaped = false;
        p = StringEnd(p + 1, escaped) + 1;
        return;
      }
      default:
        while (*p != ',' && *p != '}' && *p != ']' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
    }
  }

  // The members named by `keys` into `out`, by one walk over the text of an
  // object not read yet (else by lookups). The last of equal keys wins, as
  // in Members.
  void Peek(uint32_t index, std::span<const std::string_view> keys, std::span<std::optional<Node>> out) const {
    if (outlined) return OutlinedPeek(*outlined, index, keys, out);
    const Container& c = containers[index];
    if (c.read != 0) {
      const Children& read = children[c.read - 1];
      std::span<const Member> all(static_cast<const Member*>(read.first), read.count);
      for (size_t k = 0; k < keys.size(); ++k) {
        auto it = std::lower_bound(all.begin(), all.end(), keys[k],
                                   [](const Member& m, std::string_view key) { return m.key < key; });
        if (it != all.end() && it->key == keys[k]) out[k] = it->value;
      }
      return;
    }
    const char* p = source.data() + c.open + 1;
    uint32_t child = index + 1;
    std::string buffer;
    for (p = SkipSeparators(p); *p != '}'; p = SkipSeparators(p)) {
      const std::string_view key = ReadKey(p, buffer);
      p = SkipSeparators(p);
      auto wanted = std::find(keys.begin(), keys.end(), key);
      if (wanted != keys.end()) {
        out[static_cast<size_t>(wanted - keys.begin())] = ReadValue(p, child);
      } else {
        SkipValue(p, child);
      }
    }
  }

  void ReadObject(uint32_t index) const {
    const Container& c = containers[index];
    const char* p = source.data() + c.open + 1;
    uint32_t child = index + 1;
    scratch.clear();
    for (p = SkipSeparators(p); *p != '}'; p = SkipSeparators(p)) {
      std::string_view key = ReadText(p);
      p = SkipSeparators(p);
      Node value = ReadValue(p, child);
      scratch.push_back({key, value});
    }
    SortMembers(scratch);
    Member* out = members.Take(scratch.size());
    std::copy(scratch.begin(), scratch.end(), out);
    SetChildren(index, out, scratch.size());
  }

  void ReadArray(uint32_t index) const {
    const Container& c = containers[index];
    const char* p = source.data() + c.open + 1;
    uint32_t child = index + 1;
    std::vector<Node> read;
    for (p = SkipSeparators(p); *p != ']'; p = SkipSeparators(p)) read.push_back(ReadValue(p, child));
    Node* out = items.Take(read.size());
    std::copy(read.begin(), read.end(), out);
    SetChildren(index, out, read.size());
  }

  // In key order, one member per key: the last one written.
  static void SortMembers(std::vector<Member>& all) {
    auto byKey = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (std::adjacent_find(all.begin(), all.end(), [](const Member& a, const Member& b) { return a.key >= b.key; }) ==
        all.end()) {
      return;
    }
    // Stable, so that among duplicates the last one written is kept.
    std::stable_sort(all.begin(), all.end(), byKey);
    auto last = std::unique(all.rbegin(), all.rend(), [](const Member& a, const Member& b) { return a.key == b.key; });
    all.erase(all.begin(), last.base());
  }

  // The tree of a value: every container read at once.
  Node Convert(const json::Value& v) {
    switch (v.kind()) {
      case json::Kind::Null: return Scalar(Node::Kind::Null);
      case json::Kind::Bool: return Bool(v.as_bool());
      case json::Kind::Number: return Number(v.as_number());
      case json::Kind::String: return Text(Store(v.as_string()));
      case json::Kind::Array: {
        uint32_t index = NewContainer();
        const json::Array& all = v.as_array();
        std::vector<Node> converted;
        converted.reserve(all.size());
        for (const auto& item : all) converted.push_back(Convert(item));
        Node* out = items.Take(converted.size());
        std::copy(converted.begin(), converted.end(), out);
        SetChildren(index, out, converted.size());
        return ContainerNode(false, index);
      }
      case json::Kind::Object: {
        uint32_t index = NewContainer();
        std::vector<Member> converted;
        converted.reserve(v.as_object().size());
        for (const auto& [key, member] : v.as_object()) converted.push_back({Store(key), Convert(member)});
        Member* out = members.Take(converted.size());
        std::copy(converted.begin(), converted.end(), out);
        SetChildren(index, out, converted.size());
        return ContainerNode(true, index);
      }
    }
    return Scalar(Node::Kind::Null);
  }

  uint32_t NewContainer() {
    containers.emplace_back();
    return static_cast<uint32_t>(containers.size() - 1);
  }
};

}  // namespace ostrel::openapi::dom
