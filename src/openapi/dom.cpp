#include "openapi/dom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>

#include "base/hex.h"
#include "base/utf8.h"
#include "json/parse.h"

namespace ostrel::openapi::dom {

std::span<const Member> Node::members() const {
  return is_object() ? std::span<const Member>(u_.members, count_) : std::span<const Member>();
}

std::span<const Node> Node::items() const {
  return is_array() ? std::span<const Node>(u_.items, count_) : std::span<const Node>();
}

const Node* Node::Find(std::string_view key) const {
  auto all = members();
  auto it = std::lower_bound(all.begin(), all.end(), key, [](const Member& m, std::string_view k) { return m.key < k; });
  return it != all.end() && it->key == key ? &it->value : nullptr;
}

size_t Tree::Ordinal(const Node& node) const {
  std::less<const void*> before;
  const void* at = &node;
  if (!members_.empty() && !before(at, members_.data()) && before(at, members_.data() + members_.size())) {
    return static_cast<size_t>(reinterpret_cast<const Member*>(reinterpret_cast<const char*>(at) -
                                                               offsetof(Member, value)) -
                               members_.data());
  }
  if (!items_.empty() && !before(at, items_.data()) && before(at, items_.data() + items_.size())) {
    return members_.size() + static_cast<size_t>(static_cast<const Node*>(at) - items_.data());
  }
  return members_.size() + items_.size();
}

// Gathers the members and items of open containers on scratch stacks and
// appends each container to the tree's flat arrays when it closes; addresses
// are fixed up once everything is in place.
class Builder {
 public:
  explicit Builder(Tree& tree) : tree_(tree) {}

  static Node Null() { return Node(); }
  static Node Bool(bool b) {
    Node n;
    n.kind_ = Node::Kind::Bool;
    n.u_.boolean = b;
    return n;
  }
  static Node Number(double d) {
    Node n;
    n.kind_ = Node::Kind::Number;
    n.u_.number = d;
    return n;
  }
  Node String(std::string_view s) {
    std::string_view stored = Store(s);
    Node n;
    n.kind_ = Node::Kind::String;
    n.u_.text = stored.data();
    n.count_ = static_cast<uint32_t>(stored.size());
    return n;
  }
  std::string_view Store(std::string_view s) {
    constexpr size_t kChunk = 64 * 1024;
    auto& texts = tree_.texts_;
    if (texts.empty() || texts.back().capacity() - texts.back().size() < s.size()) {
      texts.emplace_back().reserve(std::max(kChunk, s.size()));
    }
    std::string& chunk = texts.back();
    size_t at = chunk.size();
    chunk.append(s);
    return std::string_view(chunk.data() + at, s.size());
  }

  size_t OpenObject() const { return members_.size(); }
  void AddMember(std::string_view storedKey, Node value) { members_.push_back({storedKey, value}); }
  Node CloseObject(size_t mark) {
    auto first = members_.begin() + static_cast<std::ptrdiff_t>(mark);
    auto byKey = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (!std::is_sorted(first, members_.end(), byKey) ||
        std::adjacent_find(first, members_.end(), [](const Member& a, const Member& b) { return a.key == b.key; }) !=
            members_.end()) {
      // Stable, so that among duplicates the last one written is kept.
      std::stable_sort(first, members_.end(), byKey);
      auto last = std::unique(std::make_reverse_iterator(members_.end()), std::make_reverse_iterator(first),
                              [](const Member& a, const Member& b) { return a.key == b.key; });
      first = members_.erase(first, last.base());
    }
    Node n;
    n.kind_ = Node::Kind::Object;
    n.u_.index = tree_.members_.size();
    n.count_ = static_cast<uint32_t>(members_.end() - first);
    tree_.members_.insert(tree_.members_.end(), first, members_.end());
    members_.resize(mark);
    return n;
  }

  size_t OpenArray() const { return items_.size(); }
  void AddItem(Node value) { items_.push_back(value); }
  Node CloseArray(size_t mark) {
    Node n;
    n.kind_ = Node::Kind::Array;
    n.u_.index = tree_.items_.size();
    n.count_ = static_cast<uint32_t>(items_.size() - mark);
    tree_.items_.insert(tree_.items_.end(), items_.begin() + static_cast<std::ptrdiff_t>(mark), items_.end());
    items_.resize(mark);
    return n;
  }

  void Finish(Node root) {
    tree_.root_ = root;
    Fix(tree_.root_);
    for (auto& m : tree_.members_) Fix(m.value);
    for (auto& n : tree_.items_) Fix(n);
  }

 private:
  void Fix(Node& n) {
    if (n.kind_ == Node::Kind::Object) n.u_.members = tree_.members_.data() + n.u_.index;
    if (n.kind_ == Node::Kind::Array) n.u_.items = tree_.items_.data() + n.u_.index;
  }

  Tree& tree_;
  std::vector<Member> members_;
  std::vector<Node> items_;
};

namespace {

class Parser {
 public:
  Parser(std::string_view text, Builder& out)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), out_(out) {}

  Status Document() {
    SkipSpace();
    Node root;
    if (!ReadValue(root, 0)) return Failure();
    SkipSpace();
    if (p_ != end_) {
      Error("unexpected text after the document");
      return Failure();
    }
    out_.Finish(root);
    return {};
  }

 private:
  std::unexpected<ostrel::Error> Failure() const {
    return Fail("syntax error at byte " + std::to_string(at_) + ": " + error_);
  }

  bool Error(const char* what) {
    if (error_.empty()) {
      error_ = what;
      at_ = static_cast<size_t>(p_ - begin_);
    }
    return false;
  }

  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool ReadValue(Node& out, int depth) {
    if (p_ == end_) return Error("unexpected end of input");
    switch (*p_) {
      case '{':
        return ReadObject(out, depth + 1);
      case '[':
        return ReadArray(out, depth + 1);
      case '"': {
        std::string_view s;
        if (!ReadString(s)) return false;
        out = out_.String(s);
        return true;
      }
      case 't':
        return Literal("true", Builder::Bool(true), out);
      case 'f':
        return Literal("false", Builder::Bool(false), out);
      case 'n':
        return Literal("null", Builder::Null(), out);
      default:
        return ReadNumber(out);
    }
  }

  bool Literal(std::string_view word, Node value, Node& out) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Error("invalid literal");
    }
    p_ += word.size();
    out = value;
    return true;
  }

  bool ReadObject(Node& out, int depth) {
    if (depth > json::kMaxDepth) return Error("nesting too deep");
    ++p_;
    const size_t mark = out_.OpenObject();
    SkipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      out = out_.CloseObject(mark);
      return true;
    }
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return Error("expected a member name");
      std::string_view key;
      if (!ReadString(key)) return false;
      key = out_.Store(key);
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return Error("expected ':'");
      ++p_;
      SkipSpace();
      Node value;
      if (!ReadValue(value, depth)) return false;
      out_.AddMember(key, value);
      SkipSpace();
      if (p_ == end_) return Error("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return Error("expected ',' or '}'");
      ++p_;
      break;
    }
    out = out_.CloseObject(mark);
    return true;
  }

  bool ReadArray(Node& out, int depth) {
    if (depth > json::kMaxDepth) return Error("nesting too deep");
    ++p_;
    const size_t mark = out_.OpenArray();
    SkipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      out = out_.CloseArray(mark);
      return true;
    }
    for (;;) {
      SkipSpace();
      Node item;
      if (!ReadValue(item, depth)) return false;
      out_.AddItem(item);
      SkipSpace();
      if (p_ == end_) return Error("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return Error("expected ',' or ']'");
      ++p_;
      break;
    }
    out = out_.CloseArray(mark);
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool ReadNumber(Node& out) {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return Error("invalid value");
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Error("invalid number");
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Error("invalid number");
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as (nearly) zero; overflow has no double to stand for.
      d = std::strtod(std::string(start, p_).c_str(), nullptr);
      if (std::isinf(d)) return Error("number out of range");
    } else if (ec != std::errc() || ptr != p_) {
      return Error("invalid number");
    }
    out = Builder::Number(d);
    return true;
  }

  bool ReadHex4(uint32_t& out) {
    if (end_ - p_ < 4) return Error("invalid \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexDigitValue(p_[i]);
      if (h < 0) return Error("invalid \\u escape");
      out = out * 16 + static_cast<uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  bool ReadEscape(std::string& s) {
    ++p_;  // the backslash
    if (p_ == end_) return Error("unterminated string");
    char c = *p_++;
    switch (c) {
      case '"': s += '"'; return true;
      case '\\': s += '\\'; return true;
      case '/': s += '/'; return true;
      case 'b': s += '\b'; return true;
      case 'f': s += '\f'; return true;
      case 'n': s += '\n'; return true;
      case 'r': s += '\r'; return true;
      case 't': s += '\t'; return true;
      case 'u': break;
      default: return Error("invalid escape");
    }
    uint32_t cp = 0;
    if (!ReadHex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return Error("lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Error("lone high surrogate");
      p_ += 2;
      if (!ReadHex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Error("lone high surrogate");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendRune(s, cp);
    return true;
  }

  // A string's text: a view of the input when it holds no escape, else the
  // decoded text in a scratch buffer (valid until the next string).
  bool ReadString(std::string_view& out) {
    ++p_;  // the opening quote
    const char* start = p_;
    bool escaped = false;
    scratch_.clear();
    for (;;) {
      const char* run = p_;
      while (p_ != end_) {
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c >= 0x80) {
          size_t len = DecodeRune(std::string_view(p_, static_cast<size_t>(end_ - p_)), 0).len;
          if (len == 0) return Error("invalid UTF-8");
          p_ += len;
          continue;
        }
        ++p_;
      }
      if (escaped) scratch_.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return Error("unterminated string");
      if (*p_ == '"') {
        out = escaped ? std::string_view(scratch_) : std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (static_cast<unsigned char>(*p_) < 0x20) return Error("control character in string");
      if (!escaped) {
        scratch_.assign(start, static_cast<size_t>(p_ - start));
        escaped = true;
      }
      if (!ReadEscape(scratch_)) return false;
    }
  }

  const char* p_;
  const char* begin_;
  const char* end_;
  Builder& out_;
  std::string scratch_;
  std::string error_;
  size_t at_ = 0;
};

Node Convert(const json::Value& v, Builder& b) {
  switch (v.kind()) {
    case json::Kind::Null:
      return Builder::Null();
    case json::Kind::Bool:
      return Builder::Bool(v.as_bool());
    case json::Kind::Number:
      return Builder::Number(v.as_number());
    case json::Kind::String:
      return b.String(v.as_string());
    case json::Kind::Array: {
      size_t mark = b.OpenArray();
      for (const auto& item : v.as_array()) b.AddItem(Convert(item, b));
      return b.CloseArray(mark);
    }
    case json::Kind::Object: {
      size_t mark = b.OpenObject();
      for (const auto& [key, member] : v.as_object()) {
        std::string_view stored = b.Store(key);
        b.AddMember(stored, Convert(member, b));
      }
      return b.CloseObject(mark);
    }
  }
  return Builder::Null();
}

}  // namespace

Result<Tree> Parse(std::string_view text) {
  Tree tree;
  Builder builder(tree);
  if (auto done = Parser(text, builder).Document(); !done) return std::unexpected(done.error());
  return tree;
}

Tree FromValue(const json::Value& value) {
  Tree tree;
  Builder builder(tree);
  Node root = Convert(value, builder);
  builder.Finish(root);
  return tree;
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
