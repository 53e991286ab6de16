// The syntax tree of a compiled expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jmespath/slice.h"
#include "json/value.h"

namespace ostrel::jmespath {

struct Builtin;

enum class NodeType : uint8_t {
  Identity,          // @
  Root,              // $
  Field,             // name
  Variable,          // $name
  Literal,           // `json`, 'raw'
  ExprRef,           // &kids[0]
  Subexpr,           // kids[0].kids[1]; null on the left stays null
  Index,             // kids[0][index]
  Slice,             // kids[0][start:stop:step]; only as a ListProjection's left side
  ListProjection,    // kids[1] over the elements of kids[0]
  ObjectProjection,  // kids[1] over the member values of kids[0]
  FilterProjection,  // kids[1] over the elements of kids[0] for which kids[2] is truthy
  Flatten,           // kids[0] with nested lists merged one level; likewise
  Pipe,              // kids[1] applied to kids[0]
  Or, And, Not,
  Compare,           // kids[0] <cmp> kids[1]
  Arithmetic,        // kids[0] <arith> kids[1]
  Negate,            // -kids[0]
  UnaryPlus,         // +kids[0]
  MultiList,         // [kids...]
  MultiHash,         // {keys[i]: kids[i]}, keys sorted and unique
  Function,          // builtin(kids...)
  Ternary,           // kids[0] ? kids[1] : kids[2]
  Let,               // let $keys[i] = kids[i], ... in kids.back()
};

enum class Comparator : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
enum class ArithOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod };

struct Node {
  NodeType type = NodeType::Identity;
  // Height of the tree below and including this node; bounded by the parser so
  // that evaluation and destruction recurse a bounded number of times.
  int height = 1;
  std::vector<std::unique_ptr<Node>> kids;
  std::string name;               // Field, Variable, Function
  std::vector<std::string> keys;  // MultiHash, Let
  json::Value literal;            // Literal
  int64_t index = 0;              // Index
  SliceSpec slice;                // Slice
  Comparator comparator = Comparator::Eq;
  ArithOp arith = ArithOp::Add;
  const Builtin* builtin = nullptr;  // Function

  const Node& kid(size_t i) const { return *kids[i]; }
};

}  // namespace ostrel::jmespath
