// A read-only JSON tree for descriptions that run to megabytes, of which a
// policy reads a small part. Parsing checks the whole text and records only
// where each object and array begins and ends; the members of a container are
// read from the text the first time they are asked for. Nodes, members and
// texts keep their addresses for the tree's lifetime, moves included, so the
// loaded model can point into it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::openapi::dom {

struct Member;
struct TreeData;

class Node {
 public:
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  // Each answers a neutral value for a node of another kind.
  bool as_bool() const { return is_bool() && u_.boolean; }
  double as_number() const { return is_number() ? u_.number : 0; }
  std::string_view as_string() const { return is_string() ? std::string_view(u_.text, count_) : std::string_view(); }
  std::span<const Member> members() const;  // sorted by key, one per key
  std::span<const Node> items() const;
  // Member lookup on an object; nullptr for a missing key or another kind.
  const Node* Find(std::string_view key) const;
  // Find for an object looked into once: the member is found by a walk over
  // the object's text, which is not read whole. The node is a copy.
  std::optional<Node> Peek(std::string_view key) const;
  // Peek of several members in one walk: out[i] for keys[i], untouched
  // where there is none.
  void Peek(std::span<const std::string_view> keys, std::span<std::optional<Node>> out) const;

 private:
  friend struct TreeData;
  Kind kind_ = Kind::Null;
  uint32_t count_ = 0;  // text length, or a container's place in its tree's table
  union {
    bool boolean;
    double number;
    const char* text;
    const TreeData* tree;  // of a container
  } u_{};
};

struct Member {
  std::string_view key;
  Node value;
};

// Owns a tree: the text it was read from, and every node, member and text
// read from it so far.
class Tree {
 public:
  Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  ~Tree();

  const Node& root() const;

 private:
  friend struct TreeData;
  std::unique_ptr<TreeData> data_;
};

// Strict RFC 8259 text: UTF-8 checked, lone surrogate escapes refused,
// nesting limited to json::kMaxDepth, duplicate keys resolved to the last.
Result<Tree> Parse(std::string_view text);
// Parse for text the tree may keep, so that a description of megabytes is
// not copied: `text` is moved into the tree when it parses, and left as it
// was when it does not.
Result<Tree> ParseKeeping(std::string& text);
// The same tree built from a value of the shared JSON model.
Tree FromValue(const json::Value& value);

// The text of member `key`; empty when it is absent or not text.
std::string TextAt(const Node& node, std::string_view key);
// The text items of a list; other items, and no list, give nothing.
std::vector<std::string> TextItems(const Node* list);
json::Value ToValue(const Node& node);

}  // namespace ostrel::openapi::dom
