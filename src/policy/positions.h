// Where the records of a trelkfile were written: the line and column of each
// grant, restriction and action node, for tools that point an author at one.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "kdl/document.h"

namespace ostrel::policy {

struct NodePosition {
  int line = 0;  // 1-based, of the node name
  int column = 0;
};

// One entry per record, in the order Parse appends the records.
struct Positions {
  std::vector<NodePosition> Grants, Restricts, Actions;
};

// The document's first `wrap` node, the only one a policy reads.
const kdl::Node* FirstWrapNode(const kdl::Document& doc);

// The positions in policy bytes that Parse accepts.
Result<Positions> LocateNodes(std::string_view bytes);

}  // namespace ostrel::policy
