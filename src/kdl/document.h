// The KDL document model: nodes with arguments, properties and children.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "kdl/value.h"

namespace ostrel::kdl {

struct Node {
  std::string name;
  std::optional<std::string> type;  // (annotation) before the node name
  std::vector<Value> args;          // in document order
  // One entry per property name, in order of first appearance; a repeated
  // name keeps the rightmost value.
  std::vector<std::pair<std::string, Value>> props;
  std::vector<Node> children;
  bool has_children_block = false;  // true for `node { }` as well
  int line = 0;                     // 1-based position of the node name
  int column = 0;

  const Value* Prop(std::string_view key) const {
    for (const auto& [k, v] : props)
      if (k == key) return &v;
    return nullptr;
  }
};

struct Document {
  std::vector<Node> nodes;
};

}  // namespace ostrel::kdl
