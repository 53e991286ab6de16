#include "json/indent_encoded.h"

#include <array>
#include <cstdint>

#include "base/utf8.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::json {

namespace {

// Deeper texts are left to the decoder, well before its own limit, so a text
// it refuses for its depth is never printed here.
constexpr int kMaxNesting = kMaxDepth / 2;

// The bytes the encoder writes inside a string as they are: printable ASCII
// but the quote, the backslash and the three it escapes for embedding.
constexpr std::array<bool, 256> PlainStringBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainStringBytes();

// The characters the encoder writes as \uXXXX: controls without a short
// escape, the three HTML-significant ones and the two separators.
bool EncoderEscapes(unsigned cp) {
  if (cp < 0x20) return cp != '\b' && cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r';
  return cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029;
}

int LowerHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Indenter {
 public:
  Indenter(std::string_view in, std::string_view indent) : in_(in), indent_(indent) {
    out_.reserve(in.size() + in.size() / 2);
  }

  std::optional<std::string> Run() {
    if (!Value(0) || p_ != in_.size()) return std::nullopt;
    return std::move(out_);
  }

 private:
  bool Value(int depth) {
    if (p_ >= in_.size()) return false;
    switch (in_[p_]) {
      case '{': return Object(depth);
      case '[': return Array(depth);
      case '"': {
        std::string_view text;
        if (!String(text)) return false;
        out_.append(text);
        return true;
      }
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }

  bool Array(int depth) { return Container(depth, ']', [&] { return Value(depth + 1); }); }

  // The decoder sorts members by key and keeps the last of equal ones: the
  // encoder's text has them strictly ascending.
  bool Object(int depth) {
    std::string_view previous;
    bool first = true;
    return Container(depth, '}', [&] {
      std::string_view key;
      if (p_ >= in_.size() || in_[p_] != '"' || !String(key)) return false;
      // An escaped key sorts by what it stands for, not by its spelling; such
      // keys are rare enough to leave to the decoder.
      if (key.find('\\') != std::string_view::npos) return false;
      if (!first && !(previous < key)) return false;
      first = false;
      previous = key;
      out_.append(key);
      if (!Next(':')) return false;
      out_ += indent_.empty() ? ":" : ": ";
      return Value(depth + 1);
    });
  }

  // The container opening at p_: "[]" or "{}" when empty, else each item on
  // a line of its own, indented one level deeper, and the closing bracket on
  // a line at this level.
  template <typename Item>
  bool Container(int depth, char close, Item item) {
    if (depth >= kMaxNesting) return false;
    const char open = in_[p_++];
    out_ += open;
    if (Next(close)) {
      out_ += close;
      return true;
    }
    for (bool more = true; more;) {
      NewLine(depth + 1);
      if (!item()) return false;
      more = Next(',');
      if (more) out_ += ',';
    }
    if (!Next(close)) return false;
    NewLine(depth);
    out_ += close;
    return true;
  }

  // A string spelled as AppendQuoted spells it, quotes included in `text`.
  bool String(std::string_view& text) {
    const size_t start = p_++;
    while (p_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[p_]);
      if (kPlain[c]) {
        ++p_;
      } else if (c == '"') {
        ++p_;
        text = in_.substr(start, p_ - start);
        return true;
      } else if (c == '\\') {
        if (!Escape()) return false;
      } else if (c >= 0x80) {
        Rune r = DecodeRune(in_, p_);
        if (r.len == 0 || r.cp == 0x2028 || r.cp == 0x2029) return false;
        p_ += r.len;
      } else {
        return false;
      }
    }
    return false;
  }

  bool Escape() {
    if (p_ + 1 >= in_.size()) return false;
    switch (in_[p_ + 1]) {
      case '"': case '\\': case 'n': case 'r': case 't': case 'b': case 'f': p_ += 2; return true;
      case 'u': break;
      default: return false;
    }
    if (p_ + 6 > in_.size()) return false;
    unsigned cp = 0;
    for (size_t i = p_ + 2; i < p_ + 6; ++i) {
      int digit = LowerHexDigit(in_[i]);
      if (digit < 0) return false;
      cp = cp * 16 + static_cast<unsigned>(digit);
    }
    p_ += 6;
    return EncoderEscapes(cp);
  }

  bool Literal(std::string_view word) {
    if (in_.substr(p_, word.size()) != word) return false;
    out_.append(word);
    p_ += word.size();
    return true;
  }

  // A whole number of up to 18 digits is written back digit for digit
  // whatever the decoder keeps of it; any other number is read and written
  // again to see that this is its spelling.
  bool Number() {
    const size_t start = p_;
    while (p_ < in_.size() && IsNumberByte(in_[p_])) ++p_;
    std::string_view text = in_.substr(start, p_ - start);
    if (text.empty()) return false;
    if (!PlainInteger(text)) {
      auto value = Parse(text);
      if (!value || !value->is_number()) return false;
      auto again = Encode(*value);
      if (!again || *again != text) return false;
    }
    out_.append(text);
    return true;
  }

  static bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  static bool PlainInteger(std::string_view text) {
    const bool negative = text.starts_with('-');
    std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 18) return false;
    // "0" is plain; "-0" and "01" are for the full check.
    if (digits.front() == '0') return !negative && digits.size() == 1;
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
  }

  bool Next(char c) {
    if (p_ < in_.size() && in_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }

  void NewLine(int depth) {
    if (indent_.empty()) return;
    out_ += '\n';
    for (int i = 0; i < depth; ++i) out_.append(indent_);
  }

  std::string_view in_;
  std::string_view indent_;
  size_t p_ = 0;
  std::string out_;
};

}  // namespace

std::optional<std::string> IndentEncoded(std::string_view compact, std::string_view indent) {
  return Indenter(compact, indent).Run();
}

}  // namespace ostrel::json
