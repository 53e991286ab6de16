// A read-only JSON tree laid out in a few flat arrays, for descriptions that
// run to megabytes: decoding allocates per array of the tree rather than per
// value, and nodes and texts keep their addresses for the tree's lifetime, so
// the loaded model can point into it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::openapi::dom {

struct Member;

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

 private:
  friend class Builder;
  Kind kind_ = Kind::Null;
  uint32_t count_ = 0;  // text length, or number of members or items
  union {
    bool boolean;
    double number;
    const char* text;
    const Member* members;
    const Node* items;
    size_t index;  // while building: position in the builder's flat arrays
  } u_{};
};

struct Member {
  std::string_view key;
  Node value;
};

// Owns a tree: the root and every node, member and text below it.
class Tree {
 public:
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&&) = default;
  Tree& operator=(Tree&&) = default;

  const Node& root() const { return root_; }
  // Every node of the tree has a distinct ordinal below NodeCount(), for
  // tables indexed by node; a node from elsewhere gets the root's.
  size_t NodeCount() const { return members_.size() + items_.size() + 1; }
  size_t Ordinal(const Node& node) const;

 private:
  friend class Builder;
  Node root_;
  std::vector<Member> members_;
  std::vector<Node> items_;
  std::deque<std::string> texts_;
};

// Strict RFC 8259 text: UTF-8 checked, lone surrogate escapes refused,
// nesting limited to json::kMaxDepth, duplicate keys resolved to the last.
Result<Tree> Parse(std::string_view text);
// The same tree built from a value of the shared JSON model.
Tree FromValue(const json::Value& value);

// The text of member `key`; empty when it is absent or not text.
std::string TextAt(const Node& node, std::string_view key);
// The text items of a list; other items, and no list, give nothing.
std::vector<std::string> TextItems(const Node* list);
json::Value ToValue(const Node& node);

}  // namespace ostrel::openapi::dom
