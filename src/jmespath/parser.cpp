/*
 * Builds the syntax tree of an expression by operator precedence, as a Pratt parser. Expression
 * asks Nud for the operand that starts at the current token, then lets Led fold in each operator
 * that binds tighter than the limit it was given; both call Expression again for inner parts, with
 * BindingPower supplying most limits. Parse runs the tokenizer first and hands its list to a
 * Parser, whose methods share the position at_ and move it forward as they consume tokens. The
 * first error ends the parse. Function names, argument counts and slice steps are checked here
 * too, before any evaluation.
 */
#include "jmespath/parser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "jmespath/errors.h"
#include "jmespath/functions.h"
#include "jmespath/lexer.h"

namespace ostrel::jmespath {

namespace {

using NodePtr = std::unique_ptr<Node>;

// Unwraps a Result into a new variable `var`, or returns its error from the calling method. It
// expands to several statements that declare names, so it needs its own braces in a switch case
// and cannot be the body of an unbraced `if`.
#define JP_TRY(var, expr)                                              \
  auto var##_result = (expr);                                          \
  if (!var##_result) return std::unexpected(var##_result.error());     \
  auto var = std::move(*var##_result)

// Tokens with a binding power below this end the right-hand side of a projection.
constexpr int kProjectionStop = 10;

// A higher power binds tighter. A binary operator parses its right operand with its own power as
// the limit, and the test is strict, so equal powers group to the left: in `a - b - c` the operand
// after the first minus stops at the second, as 6 < 6 fails. In `a || b && c` the limit is 3 and
// `&&` has 4, so `b && c` becomes the right operand. Power 0 marks tokens that end an expression,
// such as `)`, `,` and the end of the text.
int BindingPower(Tok t) {
  switch (t) {
    case Tok::Pipe: return 1;
    case Tok::Question: return 2;
    case Tok::Or: return 3;
    case Tok::And: return 4;
    case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: return 5;
    case Tok::Plus: case Tok::Minus: return 6;
    case Tok::Multiply: case Tok::Divide: case Tok::IntDivide: case Tok::Modulo: return 7;
    case Tok::Flatten: return 9;
    case Tok::Star: return 20;
    case Tok::Filter: return 21;
    case Tok::Dot: return 40;
    case Tok::Not: return 45;
    case Tok::LBrace: return 50;
    case Tok::LBracket: return 55;
    case Tok::LParen: return 60;
    default: return 0;
  }
}

NodePtr Make(NodeType type) {
  auto node = std::make_unique<Node>();
  node->type = type;
  return node;
}

NodePtr Make(NodeType type, std::vector<NodePtr> kids) {
  auto node = Make(type);
  // A node stands one level above its tallest kid. CheckHeight relies on this, so nodes with kids
  // have to be made through here.
  for (const auto& kid : kids) node->height = std::max(node->height, kid->height + 1);
  node->kids = std::move(kids);
  return node;
}

NodePtr Make(NodeType type, NodePtr a) {
  std::vector<NodePtr> kids;
  kids.push_back(std::move(a));
  return Make(type, std::move(kids));
}

NodePtr Make(NodeType type, NodePtr a, NodePtr b) {
  std::vector<NodePtr> kids;
  kids.push_back(std::move(a));
  kids.push_back(std::move(b));
  return Make(type, std::move(kids));
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Result<NodePtr> Run() {
    JP_TRY(root, Expression(0));
    // Expression stops without an error at a token of power 0, so `a b` comes back here with b
    // left over.
    if (Current().type != Tok::Eof) return Unexpected();
    return root;
  }

 private:
  const Token& Current() const { return tokens_[at_]; }
  // Clamped to the last token, which is Eof, just as Advance stays on it, so looking past the end
  // keeps giving Eof.
  Tok Peek(size_t ahead) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)].type; }
  void Advance() {
    if (at_ + 1 < tokens_.size()) ++at_;
  }

  std::unexpected<Error> Unexpected() const {
    return std::unexpected(SyntaxError(Current().pos, "unexpected " + Describe(Current())));
  }
  std::unexpected<Error> Expected(std::string_view what) const {
    return std::unexpected(SyntaxError(Current().pos, "expected " + std::string(what) + ", got " + Describe(Current())));
  }

  Status Match(Tok type, std::string_view what) {
    if (Current().type != type) return Expected(what);
    Advance();
    return {};
  }

  Status CheckHeight(const Node& node, size_t pos) const {
    if (node.height > kMaxHeight) {
      return std::unexpected(SyntaxError(pos, "expression nests deeper than " + std::to_string(kMaxHeight) + " levels"));
    }
    return {};
  }

  // Parses while the next operator binds tighter than `bp`. `allow_let` is
  // false right after a dot, where `let` can only name a field.
  Result<NodePtr> Expression(int bp, bool allow_let = true) {
    size_t pos = Current().pos;
    // Bounds the recursion itself. Parentheses add depth but no nodes, so the height of the tree
    // would not show them. An error leaves depth_ raised, which does no harm because the parse
    // ends there.
    if (++depth_ > kMaxHeight) {
      return std::unexpected(SyntaxError(pos, "expression nests deeper than " + std::to_string(kMaxHeight) + " levels"));
    }
    JP_TRY(left, Nud(allow_let));
    while (bp < BindingPower(Current().type)) {
      // A chain such as `a.b.c.d` grows in this loop: each turn puts the tree so far one level
      // deeper as the left kid while depth_ stays the same. Checking before each turn stops a long
      // chain early; the check after the loop covers the last turn.
      if (auto ok = CheckHeight(*left, pos); !ok) return std::unexpected(ok.error());
      JP_TRY(next, Led(std::move(left)));
      left = std::move(next);
    }
    if (auto ok = CheckHeight(*left, pos); !ok) return std::unexpected(ok.error());
    --depth_;
    return left;
  }

  // Parses what can start an operand. A projection or index with no left side applies to Identity,
  // the current value.
  Result<NodePtr> Nud(bool allow_let) {
    size_t here = at_;
    Token token = std::move(tokens_[at_]);  // type and pos survive the move
    Advance();
    switch (token.type) {
      case Tok::Literal: {
        auto node = Make(NodeType::Literal);
        node->literal = std::move(token.literal);
        return node;
      }
      case Tok::Identifier:
        // `let` is a keyword only when a variable follows, so a field of that name stays usable:
        // `let.a` reads a field.
        if (allow_let && token.text == "let" && Current().type == Tok::Variable) return Let();
        return Field(std::move(token.text));
      case Tok::QuotedIdentifier:
        if (Current().type == Tok::LParen) {
          return std::unexpected(SyntaxError(token.pos, "a quoted identifier cannot name a function"));
        }
        return Field(std::move(token.text));
      case Tok::Variable: {
        auto node = Make(NodeType::Variable);
        node->name = std::move(token.text);
        return node;
      }
      case Tok::Current: return Make(NodeType::Identity);
      case Tok::Root: return Make(NodeType::Root);
      case Tok::Star: {
        if (Current().type == Tok::RBracket) return Make(NodeType::ObjectProjection, Make(NodeType::Identity), Make(NodeType::Identity));
        JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Star)));
        return Make(NodeType::ObjectProjection, Make(NodeType::Identity), std::move(rhs));
      }
      case Tok::Filter: return Filter(Make(NodeType::Identity));
      case Tok::LBrace: return MultiHash();
      case Tok::LParen: {
        // No node marks the parentheses, but they do end a projection: `foo[*].a[0]` takes item 0
        // of each a, `(foo[*].a)[0]` item 0 of the whole list.
        JP_TRY(inner, Expression(0));
        if (auto ok = Match(Tok::RParen, "\")\""); !ok) return std::unexpected(ok.error());
        return inner;
      }
      case Tok::Minus:
      case Tok::Plus: {
        // With the limit at 6, `-a + b` is (-a) + b, while `-a.b` negates a.b.
        JP_TRY(operand, Expression(BindingPower(token.type)));
        return Make(token.type == Tok::Minus ? NodeType::Negate : NodeType::UnaryPlus, std::move(operand));
      }
      case Tok::Flatten: {
        JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Flatten)));
        return Make(NodeType::ListProjection, Make(NodeType::Flatten, Make(NodeType::Identity)), std::move(rhs));
      }
      case Tok::Not: {
        JP_TRY(operand, Expression(BindingPower(Tok::Not)));
        return Make(NodeType::Not, std::move(operand));
      }
      case Tok::LBracket:
        if (Current().type == Tok::Number || Current().type == Tok::Colon) return IndexOrSlice(Make(NodeType::Identity));
        // `[*]` projects only when the bracket closes right after the star; `[*.a]` is a list with
        // one item, the projection `*.a`.
        if (Current().type == Tok::Star && Peek(1) == Tok::RBracket) {
          Advance();
          Advance();
          JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Star)));
          return Make(NodeType::ListProjection, Make(NodeType::Identity), std::move(rhs));
        }
        return MultiList();
      case Tok::Expref: {
        JP_TRY(operand, Expression(0));
        return Make(NodeType::ExprRef, std::move(operand));
      }
      default:
        // Steps back so that the message names the refused token. Its text was moved out above,
        // but the token types that get here are described without it.
        at_ = here;
        return Unexpected();
    }
  }

  // Continues from a finished left side with the operator at the current token. It owns `left`: a
  // call keeps just its name, the other operators make it part of the new node.
  Result<NodePtr> Led(NodePtr left) {
    size_t here = at_;
    Tok type = Current().type;
    Advance();
    switch (type) {
      case Tok::Dot:
        if (Current().type == Tok::Star) {
          Advance();
          JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Dot)));
          return Make(NodeType::ObjectProjection, std::move(left), std::move(rhs));
        } else {
          JP_TRY(rhs, DotRhs(BindingPower(Tok::Dot)));
          return Make(NodeType::Subexpr, std::move(left), std::move(rhs));
        }
      case Tok::Pipe: return Binary(NodeType::Pipe, std::move(left), BindingPower(type));
      case Tok::Or: return Binary(NodeType::Or, std::move(left), BindingPower(type));
      case Tok::And: return Binary(NodeType::And, std::move(left), BindingPower(type));
      case Tok::Eq: return Compare(Comparator::Eq, std::move(left));
      case Tok::Ne: return Compare(Comparator::Ne, std::move(left));
      case Tok::Lt: return Compare(Comparator::Lt, std::move(left));
      case Tok::Le: return Compare(Comparator::Le, std::move(left));
      case Tok::Gt: return Compare(Comparator::Gt, std::move(left));
      case Tok::Ge: return Compare(Comparator::Ge, std::move(left));
      case Tok::Plus: return Arithmetic(ArithOp::Add, std::move(left), BindingPower(Tok::Plus));
      case Tok::Minus: return Arithmetic(ArithOp::Sub, std::move(left), BindingPower(Tok::Minus));
      case Tok::Star:
      case Tok::Multiply: return Arithmetic(ArithOp::Mul, std::move(left), BindingPower(Tok::Multiply));
      case Tok::Divide: return Arithmetic(ArithOp::Div, std::move(left), BindingPower(Tok::Divide));
      case Tok::IntDivide: return Arithmetic(ArithOp::IntDiv, std::move(left), BindingPower(Tok::IntDivide));
      case Tok::Modulo: return Arithmetic(ArithOp::Mod, std::move(left), BindingPower(Tok::Modulo));
      case Tok::Flatten: {
        JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Flatten)));
        return Make(NodeType::ListProjection, Make(NodeType::Flatten, std::move(left)), std::move(rhs));
      }
      case Tok::Filter: return Filter(std::move(left));
      case Tok::LBracket:
        if (Current().type == Tok::Number || Current().type == Tok::Colon) return IndexOrSlice(std::move(left));
        // After a left side, this bracket holds a number, a slice or `*`. A list of expressions
        // needs a dot first, as in `foo.[a, b]`.
        if (auto ok = Match(Tok::Star, "a number, \":\" or \"*\""); !ok) return std::unexpected(ok.error());
        if (auto ok = Match(Tok::RBracket, "\"]\""); !ok) return std::unexpected(ok.error());
        {
          JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Star)));
          return Make(NodeType::ListProjection, std::move(left), std::move(rhs));
        }
      case Tok::LParen: return Function(std::move(left));
      case Tok::Question: return Ternary(std::move(left));
      default:
        at_ = here;
        return Unexpected();
    }
  }

  NodePtr Field(std::string name) {
    auto node = Make(NodeType::Field);
    node->name = std::move(name);
    return node;
  }

  Result<NodePtr> Binary(NodeType type, NodePtr left, int bp) {
    JP_TRY(right, Expression(bp));
    return Make(type, std::move(left), std::move(right));
  }

  Result<NodePtr> Compare(Comparator comparator, NodePtr left) {
    JP_TRY(node, Binary(NodeType::Compare, std::move(left), BindingPower(Tok::Eq)));
    node->comparator = comparator;
    return node;
  }

  Result<NodePtr> Arithmetic(ArithOp op, NodePtr left, int bp) {
    JP_TRY(node, Binary(NodeType::Arithmetic, std::move(left), bp));
    node->arith = op;
    return node;
  }

  // Parses what a projection applies to each element. A token below kProjectionStop ends it at
  // once with Identity, which keeps the element as it is; the outer Expression then applies that
  // token to the whole projected list. In `foo[*].a[0]` the limit is 20 and `[` has 55, so a[0] is
  // the right side. In `foo[*].a[]` the `[]` has 9, so it flattens the list of all the a values.
  Result<NodePtr> ProjectionRhs(int bp) {
    Tok next = Current().type;
    if (BindingPower(next) < kProjectionStop) return Make(NodeType::Identity);
    if (next == Tok::LBracket || next == Tok::Filter) return Expression(bp);
    if (next == Tok::Dot) {
      Advance();
      return DotRhs(bp);
    }
    return Unexpected();
  }

  Result<NodePtr> DotRhs(int bp) {
    switch (Current().type) {
      case Tok::Identifier:
      case Tok::QuotedIdentifier:
      case Tok::Star:
        return Expression(bp, /*allow_let=*/false);
      case Tok::LBracket:
        Advance();
        return MultiList();
      case Tok::LBrace:
        Advance();
        return MultiHash();
      default:
        return Expected("an identifier, \"*\", \"[\" or \"{\" after \".\"");
    }
  }

  // Called after `[?`. The kids are stored as the filtered value, the right side and then the
  // condition, although the condition comes before the right side in the text.
  Result<NodePtr> Filter(NodePtr left) {
    JP_TRY(condition, Expression(0));
    if (auto ok = Match(Tok::RBracket, "\"]\""); !ok) return std::unexpected(ok.error());
    NodePtr rhs;
    if (Current().type == Tok::Flatten) {
      rhs = Make(NodeType::Identity);
    } else {
      JP_TRY(parsed, ProjectionRhs(BindingPower(Tok::Filter)));
      rhs = std::move(parsed);
    }
    std::vector<NodePtr> kids;
    kids.push_back(std::move(left));
    kids.push_back(std::move(rhs));
    kids.push_back(std::move(condition));
    return Make(NodeType::FilterProjection, std::move(kids));
  }

  // After "[" with a number or ":" next: [n], or a slice, which projects.
  Result<NodePtr> IndexOrSlice(NodePtr left) {
    if (Current().type == Tok::Number && Peek(1) == Tok::RBracket) {
      auto node = Make(NodeType::Index, std::move(left));
      node->index = Current().number;
      Advance();
      Advance();
      return node;
    }
    std::optional<int64_t> parts[3];
    size_t step_pos = Current().pos;
    // `part` counts the colons seen and picks the slot for the next number: `[1:5]` fills slots 0
    // and 1, `[::-1]` just slot 2. A slot left out stays nullopt, which differs from 0. A third
    // colon or a second number in one slot is an error.
    for (int part = 0; Current().type != Tok::RBracket;) {
      if (Current().type == Tok::Colon) {
        if (++part == 3) return Unexpected();
        Advance();
        if (part == 2) step_pos = Current().pos;
      } else if (Current().type == Tok::Number && !parts[part]) {
        parts[part] = Current().number;
        Advance();
      } else {
        return Expected("a number, \":\" or \"]\" in a slice");
      }
    }
    Advance();
    if (parts[2] && *parts[2] == 0) {
      return std::unexpected(MakeError(ErrorKind::InvalidValue, "slice step cannot be 0 (at position " + std::to_string(step_pos) + ")"));
    }
    auto slice = Make(NodeType::Slice, std::move(left));
    slice->slice = SliceSpec{parts[0], parts[1], parts[2]};
    JP_TRY(rhs, ProjectionRhs(BindingPower(Tok::Star)));
    return Make(NodeType::ListProjection, std::move(slice), std::move(rhs));
  }

  Result<NodePtr> MultiList() {
    std::vector<NodePtr> items;
    while (true) {
      // At least one item is needed, since Expression fails on a closing bracket: `[ ]` is
      // refused, and so is a trailing comma.
      JP_TRY(item, Expression(0));
      items.push_back(std::move(item));
      if (Current().type == Tok::RBracket) break;
      if (auto ok = Match(Tok::Comma, "\",\" or \"]\""); !ok) return std::unexpected(ok.error());
    }
    Advance();
    return Make(NodeType::MultiList, std::move(items));
  }

  Result<NodePtr> MultiHash() {
    std::vector<std::pair<std::string, NodePtr>> pairs;
    while (true) {
      if (Current().type != Tok::Identifier && Current().type != Tok::QuotedIdentifier) return Expected("a key");
      std::string key = std::move(tokens_[at_].text);
      Advance();
      if (auto ok = Match(Tok::Colon, "\":\""); !ok) return std::unexpected(ok.error());
      JP_TRY(value, Expression(0));
      pairs.emplace_back(std::move(key), std::move(value));
      if (Current().type == Tok::RBrace) break;
      if (auto ok = Match(Tok::Comma, "\",\" or \"}\""); !ok) return std::unexpected(ok.error());
    }
    Advance();
    // Sorted once here so that every evaluation builds its object in order;
    // of repeated keys the last one counts.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NodePtr> values;
    std::vector<std::string> keys;
    for (auto& [key, value] : pairs) {
      // The sort has to be stable so that equal keys stay in the order written. `{b: x, a: y, b:
      // z}` sorts to a: y, b: x, b: z; the second b then replaces the value of the first, leaving
      // a: y, b: z. Keys and values line up by index.
      if (!keys.empty() && keys.back() == key) {
        values.back() = std::move(value);
        continue;
      }
      keys.push_back(std::move(key));
      values.push_back(std::move(value));
    }
    auto node = Make(NodeType::MultiHash, std::move(values));
    node->keys = std::move(keys);
    return node;
  }

  Result<NodePtr> Function(NodePtr left) {
    // Led has already moved past the `(`, so it is the token before at_.
    size_t open_pos = tokens_[at_ - 1].pos;
    if (left->type != NodeType::Field) {
      return std::unexpected(SyntaxError(open_pos, "only a name can be called as a function"));
    }
    std::vector<NodePtr> args;
    if (Current().type != Tok::RParen) {
      while (true) {
        JP_TRY(arg, Expression(0));
        args.push_back(std::move(arg));
        if (Current().type == Tok::RParen) break;
        if (auto ok = Match(Tok::Comma, "\",\" or \")\""); !ok) return std::unexpected(ok.error());
      }
    }
    Advance();
    // The name is resolved once, while compiling, so an unknown function or a wrong argument count
    // fails even in a branch that would not run. Arguments are parsed first, hence a syntax error
    // inside them is reported before an unknown name.
    const Builtin* builtin = FindBuiltin(left->name);
    if (builtin == nullptr) return std::unexpected(MakeError(ErrorKind::UnknownFunction, "unknown function " + left->name + "()"));
    if (auto ok = CheckArity(*builtin, args.size()); !ok) return std::unexpected(ok.error());
    auto node = Make(NodeType::Function, std::move(args));
    node->name = std::move(left->name);
    node->builtin = builtin;
    return node;
  }

  Result<NodePtr> Ternary(NodePtr condition) {
    // The middle part runs up to the `:`, which has power 0, and may hold pipes. The last part may
    // not: in `a ? b : c | d` its limit of 1 stops it at `|`, so d gets the result of the whole
    // conditional.
    JP_TRY(then, Expression(0));
    if (auto ok = Match(Tok::Colon, "\":\" of the conditional expression"); !ok) return std::unexpected(ok.error());
    // One below its own power, so that a ? b : c ? d : e groups to the right.
    JP_TRY(otherwise, Expression(BindingPower(Tok::Question) - 1));
    std::vector<NodePtr> kids;
    kids.push_back(std::move(condition));
    kids.push_back(std::move(then));
    kids.push_back(std::move(otherwise));
    return Make(NodeType::Ternary, std::move(kids));
  }

  // After "let": $a = expr, $b = expr in body.
  Result<NodePtr> Let() {
    // names[i] goes with kids[i], and the body is added last, so there is one kid more than there
    // are names.
    std::vector<std::string> names;
    std::vector<NodePtr> kids;
    while (true) {
      if (Current().type != Tok::Variable) return Expected("a variable such as $name");
      names.push_back(std::move(tokens_[at_].text));
      Advance();
      if (auto ok = Match(Tok::Assign, "\"=\""); !ok) return std::unexpected(ok.error());
      JP_TRY(value, Expression(0));
      kids.push_back(std::move(value));
      if (Current().type == Tok::Comma) {
        Advance();
        continue;
      }
      // `in` is an ordinary identifier to the lexer. With power 0 it ends the value before it, so
      // `let $a = x in $a` gives the value x and the body $a.
      if (Current().type == Tok::Identifier && Current().text == "in") break;
      return Expected("\",\" or \"in\"");
    }
    Advance();
    JP_TRY(body, Expression(0));
    kids.push_back(std::move(body));
    auto node = Make(NodeType::Let, std::move(kids));
    node->keys = std::move(names);
    return node;
  }

  std::vector<Token> tokens_;
  // Index of the token to be read next; it stays inside tokens_, as Tokenize ends the list with
  // Eof.
  size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

Result<std::unique_ptr<Node>> Parse(std::string_view text) {
  JP_TRY(tokens, Tokenize(text));
  return Parser(std::move(tokens)).Run();
}

}  // namespace ostrel::jmespath
