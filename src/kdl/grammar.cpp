/*
 * Recursive-descent parser that turns checked bytes into a tree of nodes. ParseInto runs
 * CheckBytes first, then a Grammar whose methods recurse from Nodes through NodeBody, Entries and
 * Children back to Nodes, all moving one shared Scanner cursor. Classify looks at the next token
 * without consuming it, and the reading methods then advance past it. On failure the scanner keeps
 * the offset and message while false travels straight up the calls, and ParseInto adds the line
 * and column.
 */
#include "kdl/grammar.h"

#include <limits>
#include <string>
#include <utility>

#include "kdl/byte_check.h"
#include "kdl/number.h"
#include "kdl/parser.h"
#include "kdl/position.h"
#include "kdl/scanner.h"
#include "kdl/string_literal.h"

namespace ostrel::kdl {
namespace {

// No real '{' can have this offset, so it marks the level that has no enclosing block.
constexpr size_t kTopLevel = std::string_view::npos;

// Other covers end of input and characters that can begin neither a name nor a value.
enum class Token { String, Identifier, Number, Keyword, Other };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Grammar {
 public:
  Grammar(std::string_view text, Dialect d) : s_(text, d), positions_(text, d) {}

  Scanner& scanner() { return s_; }

  bool Document(Document* doc) {
    // KDL 2 does not count U+FEFF as white space, so a leading mark left in place would be taken
    // for the start of a node.
    if (s_.StartsWith("\xEF\xBB\xBF")) s_.Skip(3);
    return Nodes(&doc->nodes, 0, kTopLevel);
  }

 private:
  // Nodes up to the end of input (top level) or the '}' closing the block
  // opened at `open_brace`, which is left for the caller.
  bool Nodes(std::vector<Node>* out, int depth, size_t open_brace) {
    for (;;) {
      if (!s_.SkipLineSpace()) return false;
      if (s_.AtEnd()) {
        if (open_brace == kTopLevel) return true;
        return s_.Fail(open_brace, "unclosed children block: '{' has no matching '}'");
      }
      char b = s_.Byte();
      if (b == '}') {
        if (open_brace != kTopLevel) return true;
        return s_.Fail(s_.pos(), "unexpected '}' with no open children block");
      }
      bool discard = false;
      if (s_.StartsWith("/-")) {
        size_t dash = s_.pos();
        if (!SkipSlashdash()) return false;
        if (s_.AtEnd() || s_.Byte() == '}' || s_.Byte() == ';')
          return s_.Fail(dash, "slashdash '/-' must be followed by the node it comments out");
        discard = true;
      }
      Node node;
      if (!NodeBody(&node, depth)) return false;
      // A commented-out node has still been parsed in full, so a syntax error inside it fails the
      // document.
      if (!discard) out->push_back(std::move(node));
    }
  }

  bool SkipSlashdash() {
    s_.Skip(2);
    // KDL 2 lets newlines and line comments stand between '/-' and its target; KDL 1 allows just
    // the space that may occur inside a node.
    return s_.v2() ? s_.SkipLineSpace() : s_.SkipNodeSpace();
  }

  bool NodeBody(Node* node, int depth) {
    if (s_.Byte() == '(') {
      if (!TypeAnnotation(&node->type)) return false;
      if (s_.v2() && !s_.SkipNodeSpace()) return false;
    }
    // Taken after the annotation, so `(t)node` at the start of a line gets column 4. Names are
    // reached in increasing offset order, which keeps the tracker from restarting its walk.
    LineColumn at = positions_.At(s_.pos());
    node->line = at.line;
    node->column = at.column;
    if (!Name(&node->name, "a node name")) return false;
    return Entries(node, depth);
  }

  // Arguments, properties and children blocks up to the node's terminator.
  bool Entries(Node* node, int depth) {
    // Set by discarded blocks too, so `node /-{ } 1` is refused just like `node { } 1`.
    bool any_block = false;
    for (;;) {
      size_t before = s_.pos();
      if (!s_.SkipNodeSpace()) return false;
      // Compares positions because SkipNodeSpace also succeeds when it skips nothing; this is how
      // `"a""b"` is caught as two entries without a space between them.
      bool spaced = s_.pos() != before;
      // The '}' is not consumed: it ends this node, as in `{ a 1 }`, but belongs to the enclosing
      // block.
      if (s_.AtEnd() || s_.Byte() == '}') return true;
      if (s_.Byte() == ';') {
        s_.Skip(1);
        return true;
      }
      if (size_t n = s_.NewlineLength(s_.pos())) {
        s_.Skip(n);
        return true;
      }
      // The comment is skipped together with its newline, so it ends the node as a newline would.
      if (s_.StartsWith("//")) {
        s_.SkipLineComment();
        return true;
      }
      bool discard = false;
      if (s_.StartsWith("/-")) {
        size_t dash = s_.pos();
        if (!s_.v2() && !spaced) return s_.Fail(dash, "expected white space before '/-'");
        if (!SkipSlashdash()) return false;
        if (s_.AtEnd() || s_.Byte() == '}' || s_.Byte() == ';' || s_.StartsWith("/-"))
          return s_.Fail(dash, "slashdash '/-' must be followed by an argument, property or children block");
        discard = true;
      } else if (s_.Byte() != '{' && !spaced) {
        return s_.Fail(s_.pos(), "expected white space before " + DescribeChar(s_.Peek()));
      }
      if (s_.Byte() == '{') {
        // Discarded blocks do not count towards the limit, so `node /-{ } { }` is accepted.
        if (!discard && node->has_children_block)
          return s_.Fail(s_.pos(), "a node has at most one children block");
        if (!Children(node, depth, discard)) return false;
        any_block = true;
        continue;
      }
      if (any_block)
        return s_.Fail(s_.pos(), "unexpected " + DescribeChar(s_.Peek()) +
                                     " after a children block: end the node with a newline or ';'");
      if (!Entry(node, discard)) return false;
    }
  }

  bool Children(Node* node, int depth, bool discard) {
    size_t open = s_.pos();
    // Top-level nodes have depth 0, so 128 blocks may be nested and the 129th is refused before
    // the recursion goes deeper.
    if (depth + 1 > kMaxNestingDepth)
      return s_.Fail(open, "children blocks nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    s_.Skip(1);
    std::vector<Node> children;
    if (!Nodes(&children, depth + 1, open)) return false;
    // With a real `open`, Nodes succeeds only when it stops on a '}', so this byte needs no check.
    s_.Skip(1);  // the '}'
    if (!discard) {
      node->children = std::move(children);
      node->has_children_block = true;
    }
    return true;
  }

  // One argument or property.
  bool Entry(Node* node, bool discard) {
    size_t start = s_.pos();
    if (s_.Byte() == '(') {
      Value v;
      if (!TypedValue(&v)) return false;
      size_t after = s_.pos();
      if (!s_.SkipNodeSpace()) return false;
      // An annotated entry can only be an argument; the look ahead past the space serves to give
      // `(t)a = 1` a precise error.
      if (s_.Byte() == '=') return s_.Fail(start, "a property name cannot have a type annotation");
      s_.set_pos(after);
      if (!discard) node->args.push_back(std::move(v));
      return true;
    }
    Token t = Classify();
    if (t == Token::String || t == Token::Identifier) {
      std::string text;
      if (!ReadStringToken(t, &text)) return false;
      size_t after = s_.pos();
      if (s_.v2() && !s_.SkipNodeSpace()) return false;
      if (s_.Byte() == '=') {
        s_.Skip(1);
        if (s_.v2() && !s_.SkipNodeSpace()) return false;
        Value v;
        if (!TypedValue(&v)) return false;
        if (!discard) SetProp(node, std::move(text), std::move(v));
        return true;
      }
      // The search for '=' may have skipped space, which must be given back: in `node a b`,
      // Entries would otherwise see no space before `b` and reject it.
      s_.set_pos(after);
      if (t == Token::Identifier && !s_.v2())
        return s_.Fail(start, "a bare word cannot be a value in KDL 1; quote it");
      if (!discard) node->args.push_back(Value::String(std::move(text)));
      return true;
    }
    Value v;
    if (!Scalar(t, &v)) return false;
    // Catches numbers and keywords used as property names, such as `1=2`.
    if (s_.Byte() == '=') return s_.Fail(start, "a property name must be a string");
    if (!discard) node->args.push_back(std::move(v));
    return true;
  }

  static void SetProp(Node* node, std::string key, Value v) {
    for (auto& [k, old] : node->props) {
      // Overwriting in place keeps the order of first appearance: `a=1 b=2 a=3` yields a=3, then
      // b=2.
      if (k == key) {
        old = std::move(v);
        return;
      }
    }
    node->props.emplace_back(std::move(key), std::move(v));
  }

  // type? value, as an argument or a property value.
  bool TypedValue(Value* out) {
    std::optional<std::string> type;
    if (s_.Byte() == '(') {
      if (!TypeAnnotation(&type)) return false;
      if (s_.v2() && !s_.SkipNodeSpace()) return false;
    }
    Token t = Classify();
    if (t == Token::Identifier && !s_.v2())
      return s_.Fail(s_.pos(), "a bare word cannot be a value in KDL 1; quote it");
    // Handled before Scalar so that a missing or commented-out value gets a more exact message
    // than its general "unexpected".
    if (t == Token::Other) {
      if (s_.StartsWith("/-")) return s_.Fail(s_.pos(), "slashdash '/-' cannot comment out only a value or its type");
      return s_.Fail(s_.pos(), s_.AtEnd() || s_.AtNewline() ? std::string("expected a value")
                                                            : "expected a value, found " + DescribeChar(s_.Peek()));
    }
    if (!Scalar(t, out)) return false;
    // Must follow Scalar, which assigns a whole new value to `*out` and would wipe out a type set
    // earlier.
    out->set_type(std::move(type));
    return true;
  }

  bool TypeAnnotation(std::optional<std::string>* out) {
    size_t open = s_.pos();
    s_.Skip(1);
    if (s_.v2() && !s_.SkipNodeSpace()) return false;
    std::string name;
    if (!Name(&name, "a type annotation")) return false;
    if (s_.v2() && !s_.SkipNodeSpace()) return false;
    if (s_.Byte() != ')') {
      if (s_.AtEnd()) return s_.Fail(open, "unclosed type annotation: '(' has no matching ')'");
      return s_.Fail(s_.pos(), "expected ')' to close the type annotation, found " + DescribeChar(s_.Peek()));
    }
    s_.Skip(1);
    *out = std::move(name);
    return true;
  }

  // A string where only a string may stand: node names, type annotations.
  bool Name(std::string* out, std::string_view what) {
    Token t = Classify();
    if (t == Token::String || t == Token::Identifier) return ReadStringToken(t, out);
    if (t == Token::Number || t == Token::Keyword)
      return s_.Fail(s_.pos(), std::string(what) + " must be a string; quote it");
    if (s_.AtEnd()) return s_.Fail(s_.pos(), "expected " + std::string(what) + ", found end of input");
    return s_.Fail(s_.pos(), "expected " + std::string(what) + ", found " + DescribeChar(s_.Peek()));
  }

  Token Classify() const {
    // Has to come first: a raw string starts with '#' in KDL 2 and with 'r' in KDL 1, and would
    // otherwise be taken for a keyword or an identifier.
    if (AtQuotedOrRawString(s_)) return Token::String;
    char b = s_.Byte();
    if (IsDigit(b)) return Token::Number;
    // A sign makes a number only when a digit follows, so `-1` is one while `-` and `--x` go on to
    // the identifier test.
    if ((b == '+' || b == '-') && IsDigit(s_.ByteAt(s_.pos() + 1))) return Token::Number;
    if (s_.v2() && b == '#') return Token::Keyword;
    if (!s_.v2() && IsV1Keyword()) return Token::Keyword;
    auto ub = static_cast<unsigned char>(b);
    if (ub != 0 && ub < 0x80) return IsAsciiIdentifierByte(ub, s_.dialect()) ? Token::Identifier : Token::Other;
    if (IsIdentifierChar(s_.Peek(), s_.dialect())) return Token::Identifier;
    return Token::Other;
  }

  bool IsV1Keyword() const {
    // Compares the whole word, so `trueish` is not mistaken for a keyword.
    std::string_view word = s_.WordAt(s_.pos());
    return word == "true" || word == "false" || word == "null";
  }

  bool ReadStringToken(Token t, std::string* out) {
    if (t == Token::String) return ReadQuotedOrRawString(s_, out);
    return ReadIdentifier(s_, out);
  }

  bool Scalar(Token t, Value* out) {
    size_t start = s_.pos();
    switch (t) {
      case Token::String:
      case Token::Identifier: {
        std::string text;
        if (!ReadStringToken(t, &text)) return false;
        *out = Value::String(std::move(text));
        return true;
      }
      case Token::Number: {
        // The whole word goes to ParseNumber, so `12abc` is reported as one bad number instead of
        // being split into 12 and abc.
        std::string_view word = s_.WordAt(start);
        std::string err = ParseNumber(word, out);
        if (!err.empty()) return s_.Fail(start, err + "; quote it if it is meant as a string");
        s_.Skip(word.size());
        return true;
      }
      case Token::Keyword:
        return Keyword(out);
      case Token::Other:
        break;
    }
    return s_.Fail(start, "unexpected " + DescribeChar(s_.Peek()));
  }

  bool Keyword(Value* out) {
    size_t start = s_.pos();
    std::string_view word = s_.WordAt(s_.v2() ? start + 1 : start);
    if (word == "true" || word == "false") {
      *out = Value::Bool(word == "true");
    } else if (word == "null") {
      *out = Value::Null();
    } else if (s_.v2() && (word == "inf" || word == "-inf" || word == "nan")) {
      double d = word == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
      *out = Value::Float(word == "-inf" ? -d : d);
      out->set_literal("#" + std::string(word));
    } else {
      // Reached only in KDL 2, since in KDL 1 Classify has already matched one of the three words
      // above; the '#' in the message therefore fits.
      return s_.Fail(start, "unknown keyword '#" + std::string(word) +
                                "'; the keywords are #true, #false, #null, #inf, #-inf and #nan");
    }
    // Steps over the '#' in KDL 2 as well as the word: `#true` advances by 5, a KDL 1 `true` by 4.
    s_.set_pos(start + (s_.v2() ? 1 : 0) + word.size());
    return true;
  }

  Scanner s_;
  PositionTracker positions_;
};

// Uses a fresh tracker because a CheckBytes failure comes before any Grammar exists. It works on
// invalid UTF-8 too, as the walk stops at the first bad byte.
std::string Locate(std::string_view bytes, Dialect d, std::string_view source, size_t offset) {
  PositionTracker tracker(bytes, d);
  LineColumn at = tracker.At(offset);
  return "parse error at " + std::string(source) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
         ": ";
}

}  // namespace

bool ParseInto(std::string_view bytes, std::string_view source, Dialect d, Document* doc, std::string* error) {
  size_t offset = 0;
  // Must precede the grammar, whose decoding expects valid UTF-8; `offset` is meaningful only when
  // a message comes back.
  if (std::string err = CheckBytes(bytes, d, &offset); !err.empty()) {
    *error = Locate(bytes, d, source, offset) + err;
    return false;
  }
  Grammar g(bytes, d);
  // Nodes are appended as they are read, so after a failure `doc` may hold those that came before
  // the error.
  if (!g.Document(doc)) {
    *error = Locate(bytes, d, source, g.scanner().error_offset()) + g.scanner().error_message();
    return false;
  }
  return true;
}

}  // namespace ostrel::kdl
