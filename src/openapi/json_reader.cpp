/*
 * Parses a whole JSON text into a json::Value by recursive descent, in one forward pass over the
 * bytes. ReadValue picks a reader by the first byte, and the object and array readers call it
 * again for what they hold. They share one cursor and two scratch stacks, on which each nested
 * container works above the entries of those around it. The first failure is recorded with its
 * byte offset and passed up as false, until Document turns it into the result's error.
 */
#include "openapi/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "json/parse.h"

namespace ostrel::openapi {

namespace {

using json::Value;

// Good for one document: the cursor is not rewound, and a failure leaves its message and
// half-filled stacks behind.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  Result<Value> Document() {
    SkipSpace();
    Value root;
    if (!ReadValue(root, 0)) return Failure();
    SkipSpace();
    if (p_ != end_) {
      Error("unexpected text after the document");
      return Failure();
    }
    return root;
  }

 private:
  std::unexpected<ostrel::Error> Failure() const {
    return Fail("syntax error at byte " + std::to_string(at_) + ": " + error_);
  }

  // Keeps the first message and the cursor's offset at that moment. It returns false so that a
  // reader can fail in one statement; an empty error_ means nothing has failed yet.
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

  // `depth` counts the containers around this value: 0 for the root, so a root object is read at
  // depth 1. `out` is written only on success.
  bool ReadValue(Value& out, int depth) {
    if (p_ == end_) return Error("unexpected end of input");
    switch (*p_) {
      case '{':
        return ReadObject(out, depth + 1);
      case '[':
        return ReadArray(out, depth + 1);
      case '"': {
        std::string s;
        if (!ReadString(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case 't':
        return Literal("true", Value(true), out);
      case 'f':
        return Literal("false", Value(false), out);
      case 'n':
        return Literal("null", Value(), out);
      default:
        return ReadNumber(out);
    }
  }

  bool Literal(std::string_view word, Value value, Value& out) {
    // The length is compared first, so the view never reaches past the end. What follows the word
    // is left to the caller: "truex" passes here and fails on the "x".
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Error("invalid literal");
    }
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  // Members and items are gathered on shared scratch stacks and moved into a
  // container of the exact size once complete: one allocation per object or
  // array instead of one per doubling.
  bool ReadObject(Value& out, int depth) {
    // Bounds the recursion, and with it the stack that a deeply nested text can use.
    if (depth > json::kMaxDepth) return Error("nesting too deep");
    ++p_;
    SkipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      out = Value(json::Object());
      return true;
    }
    // Entries below `base` belong to objects still open further out. In {"a":1,"b":{"c":2}} the
    // inner object starts with "a" on the stack, so its base is 1 and it takes only "c".
    const size_t base = members_.size();
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return Error("expected a member name");
      std::string key;
      if (!ReadString(key)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return Error("expected ':'");
      ++p_;
      SkipSpace();
      Value value;
      if (!ReadValue(value, depth)) return false;
      // Pushed only after its value is complete: by then any nested object has cut the stack back
      // to its own base, so this object's members lie side by side.
      members_.emplace_back(std::move(key), std::move(value));
      SkipSpace();
      if (p_ == end_) return Error("unexpected end of input");
      if (*p_ == ',') {
        // The loop then insists on another name, so a comma before the closing brace is an error.
        ++p_;
        continue;
      }
      if (*p_ != '}') return Error("expected ',' or '}'");
      ++p_;
      break;
    }
    json::Object members;
    members.reserve(members_.size() - base);
    for (size_t i = base; i < members_.size(); ++i) {
      members.AppendUnsorted(std::move(members_[i].first), std::move(members_[i].second));
    }
    // Drops the moved-from entries, giving the enclosing object its stack back as it was.
    members_.resize(base);
    members.Normalize();
    out = Value(std::move(members));
    return true;
  }

  bool ReadArray(Value& out, int depth) {
    if (depth > json::kMaxDepth) return Error("nesting too deep");
    ++p_;
    SkipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      out = Value(json::Array());
      return true;
    }
    const size_t base = items_.size();
    for (;;) {
      SkipSpace();
      Value item;
      // After a comma a "]" lands here too, and fails as an invalid value, so "[1,]" is refused.
      if (!ReadValue(item, depth)) return false;
      items_.push_back(std::move(item));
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
    json::Array items(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(base)),
                      std::make_move_iterator(items_.end()));
    items_.resize(base);
    out = Value(std::move(items));
    return true;
  }

  bool ReadNumber(Value& out) {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return Error("invalid value");
    // A leading zero stands alone: "01" ends after the "0", and the caller then fails on the "1".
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
    // The scan above has already held the text to JSON's grammar, which is narrower than what
    // from_chars takes; only the conversion is left.
    auto [ptr, ec] = std::from_chars(start, p_, d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as (nearly) zero; overflow has no double to stand for.
      d = std::strtod(std::string(start, p_).c_str(), nullptr);
      // 1e400 becomes infinity and is refused, while 1e-400 is accepted as zero.
      if (std::isinf(d)) return Error("number out of range");
    } else if (ec != std::errc() || ptr != p_) {
      return Error("invalid number");
    }
    out = Value(d);
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Moves the cursor only once all four digits are good, so an error's offset points at the first
  // of them.
  bool ReadHex4(uint32_t& out) {
    if (end_ - p_ < 4) return Error("invalid \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = Hex(p_[i]);
      if (h < 0) return Error("invalid \\u escape");
      out = out * 16 + static_cast<uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  // Six bits go into each continuation byte, the rest into the lead byte: 0x20AC becomes E2 82 AC.
  // Surrogates must not come here; ReadEscape refuses or joins them first.
  static void AppendUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
    // A low half is valid only right after a high one, where it is consumed below, so one met here
    // has no partner.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return Error("lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Error("lone high surrogate");
      p_ += 2;
      if (!ReadHex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Error("lone high surrogate");
      // Each half carries ten bits above the 0x10000 base: D83D and DE00 give 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(s, cp);
    return true;
  }

  // One well-formed UTF-8 sequence at p_ (its first byte is >= 0x80).
  bool CopyUtf8(std::string& s) {
    auto b0 = static_cast<unsigned char>(*p_);
    // Zero marks a byte that cannot start a sequence: a continuation byte (80 to BF), or C0 and
    // C1, which could only begin overlong forms.
    int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || end_ - p_ < len) return Error("invalid UTF-8");
    auto b1 = static_cast<unsigned char>(p_[1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F) || (b0 == 0xF0 && b1 < 0x90) ||
        (b0 == 0xF4 && b1 > 0x8F)) {
      return Error("invalid UTF-8");
    }
    for (int i = 1; i < len; ++i) {
      // Covers the second byte as well, since the test above narrows it for four lead bytes only.
      if ((static_cast<unsigned char>(p_[i]) & 0xC0) != 0x80) return Error("invalid UTF-8");
    }
    s.append(p_, static_cast<size_t>(len));
    p_ += len;
    return true;
  }

  // Appends the decoded text to `s` and leaves the cursor past the closing quote.
  bool ReadString(std::string& s) {
    ++p_;  // the opening quote
    for (;;) {
      const char* run = p_;
      while (p_ != end_) {
        // Unsigned, because where char is signed the bytes from 0x80 up would compare as below
        // 0x20 and be taken for control characters.
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      // Plain ASCII is copied as one run; only an escape, a multi-byte sequence or the end of the
      // string breaks it.
      s.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return Error("unterminated string");
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!ReadEscape(s)) return false;
      } else if (c < 0x20) {
        return Error("control character in string");
      } else if (!CopyUtf8(s)) {
        return false;
      }
    }
  }

  // Stays between begin_ and end_. The text need not end in a null byte, so each read of *p_ has
  // to follow a check against end_.
  const char* p_;
  const char* begin_;
  const char* end_;
  std::string error_;
  size_t at_ = 0;
  std::vector<json::Object::Member> members_;
  std::vector<Value> items_;
};

}  // namespace

// The value holds its own copies of the strings, so `text` need only last for the call.
Result<json::Value> ReadJson(std::string_view text) { return Reader(text).Document(); }

}  // namespace ostrel::openapi
