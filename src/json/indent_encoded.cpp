#include "json/indent_encoded.h"

#include <array>

#include "base/utf8.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::json {

namespace {

// Deeper texts are left to the decoder, well before its own limit, so a text
// it refuses for its depth is never printed here.
constexpr int kMaxNesting = kMaxDepth / 2;

// The layout is passed on in pieces of about this size: small enough to stay
// in the processor's cache, large enough that passing one on costs little.
constexpr size_t kLayoutPiece = 64 * 1024;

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

int LowerHexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsNumberByte(int c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool PlainInteger(std::string_view text) {
  const bool negative = text.starts_with('-');
  std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 18) return false;
  // "0" is plain; "-0" and "01" are for the full check.
  if (digits.front() == '0') return !negative && digits.size() == 1;
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads the text a piece at a time and writes the layout into a buffer passed
// on whenever it fills. Tokens may straddle pieces: strings and numbers are
// scanned run by run, escapes and multibyte characters byte by byte.
class Indenter {
 public:
  Indenter(const TextPieces& next, std::string_view indent, const LayoutPieces& out)
      : next_(next), indent_(indent), sink_(out), writes_(static_cast<bool>(out)) {
    if (writes_) out_.reserve(kLayoutPiece + kLayoutPiece / 2);
  }

  bool Run() {
    if (!Value(0) || Peek() != kEnd || failed_) return false;
    PassOn();
    return true;
  }

 private:
  static constexpr int kEnd = -1;

  // The byte at hand, or kEnd past the last one (or when a piece could not
  // be had).
  int Peek() {
    if (p_ == piece_.size() && !NextPiece()) return kEnd;
    return static_cast<unsigned char>(piece_[p_]);
  }

  int Take() {
    const int c = Peek();
    if (c != kEnd) ++p_;
    return c;
  }

  bool NextPiece() {
    if (ended_) return false;
    auto piece = next_();
    if (!piece || piece->empty()) {
      failed_ = !piece;
      ended_ = true;
      return false;
    }
    piece_ = *piece;
    p_ = 0;
    return true;
  }

  bool Value(int depth) {
    switch (Peek()) {
      case kEnd: return false;
      case '{': return Object(depth);
      case '[': return Array(depth);
      case '"': return String(nullptr);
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
    std::string previous, key;
    bool first = true;
    return Container(depth, '}', [&] {
      key.clear();
      if (Peek() != '"' || !String(&key)) return false;
      if (!first && !(previous < key)) return false;
      first = false;
      previous.swap(key);
      if (!Next(':')) return false;
      Put(indent_.empty() ? ":" : ": ");
      return Value(depth + 1);
    });
  }

  // The container opening at the byte at hand: "[]" or "{}" when empty, else
  // each item on a line of its own, indented one level deeper, and the
  // closing bracket on a line at this level.
  template <typename Item>
  bool Container(int depth, char close, Item item) {
    if (depth >= kMaxNesting) return false;
    Put(static_cast<char>(Take()));
    if (Next(close)) {
      Put(close);
      return true;
    }
    for (bool more = true; more;) {
      NewLine(depth + 1);
      if (!item()) return false;
      more = Next(',');
      if (more) Put(',');
    }
    if (!Next(close)) return false;
    NewLine(depth);
    Put(close);
    return true;
  }

  // A string spelled as AppendQuoted spells it, copied quotes and all. A key
  // (`key` given) is kept as well, to be compared with the one before it; an
  // escaped key sorts by what it stands for, not by its spelling, and such
  // keys are rare enough to leave to the decoder.
  bool String(std::string* key) {
    Put(static_cast<char>(Take()));
    for (;;) {
      if (Peek() == kEnd) return false;
      const size_t start = p_;
      while (p_ < piece_.size() && kPlain[static_cast<unsigned char>(piece_[p_])]) ++p_;
      const std::string_view run = piece_.substr(start, p_ - start);
      Put(run);
      if (key) key->append(run);
      if (p_ == piece_.size()) continue;
      const auto c = static_cast<unsigned char>(piece_[p_]);
      if (c == '"') {
        Put(static_cast<char>(Take()));
        return true;
      }
      if (c == '\\') {
        if (key || !Escape()) return false;
      } else if (c >= 0x80) {
        if (!Multibyte(key)) return false;
      } else {
        return false;
      }
    }
  }

  bool Escape() {
    std::array<char, 6> escape{};
    escape[0] = static_cast<char>(Take());
    const int kind = Take();
    escape[1] = static_cast<char>(kind);
    switch (kind) {
      case '"': case '\\': case 'n': case 'r': case 't': case 'b': case 'f':
        Put(std::string_view(escape.data(), 2));
        return true;
      case 'u': break;
      default: return false;
    }
    unsigned cp = 0;
    for (size_t i = 2; i < escape.size(); ++i) {
      const int c = Take();
      const int digit = LowerHexDigit(c);
      if (digit < 0) return false;
      escape[i] = static_cast<char>(c);
      cp = cp * 16 + static_cast<unsigned>(digit);
    }
    Put(std::string_view(escape.data(), escape.size()));
    return EncoderEscapes(cp);
  }

  // A character of more than one byte, which may straddle two pieces.
  bool Multibyte(std::string* key) {
    std::array<char, 4> bytes{};
    const size_t len = RuneLength(static_cast<unsigned char>(piece_[p_]));
    if (len < 2) return false;
    for (size_t i = 0; i < len; ++i) {
      const int c = Take();
      if (c == kEnd) return false;
      bytes[i] = static_cast<char>(c);
    }
    const std::string_view text(bytes.data(), len);
    const Rune r = DecodeRune(text, 0);
    if (r.len != len || r.cp == 0x2028 || r.cp == 0x2029) return false;
    Put(text);
    if (key) key->append(text);
    return true;
  }

  bool Literal(std::string_view word) {
    for (char c : word) {
      if (Take() != static_cast<unsigned char>(c)) return false;
    }
    Put(word);
    return true;
  }

  // A whole number of up to 18 digits is written back digit for digit
  // whatever the decoder keeps of it; any other number is read and written
  // again to see that this is its spelling.
  bool Number() {
    number_.clear();
    while (Peek() != kEnd) {
      const size_t start = p_;
      while (p_ < piece_.size() && IsNumberByte(piece_[p_])) ++p_;
      number_.append(piece_.substr(start, p_ - start));
      if (p_ < piece_.size()) break;
    }
    if (number_.empty()) return false;
    if (!PlainInteger(number_)) {
      auto value = Parse(number_);
      if (!value || !value->is_number()) return false;
      auto again = Encode(*value);
      if (!again || *again != number_) return false;
    }
    Put(number_);
    return true;
  }

  bool Next(char c) {
    if (Peek() != static_cast<unsigned char>(c)) return false;
    ++p_;
    return true;
  }

  void NewLine(int depth) {
    if (!writes_ || indent_.empty()) return;
    if (out_.size() >= kLayoutPiece) PassOn();
    out_ += '\n';
    for (int i = 0; i < depth; ++i) out_.append(indent_);
  }

  // Nothing is written when the text is only checked.
  void Put(char c) {
    if (writes_) out_ += c;
  }
  void Put(std::string_view text) {
    if (!writes_) return;
    out_.append(text);
    if (out_.size() >= kLayoutPiece) PassOn();
  }

  void PassOn() {
    if (!writes_ || out_.empty()) return;
    sink_(out_);
    out_.clear();
  }

  const TextPieces& next_;
  std::string_view indent_;
  const LayoutPieces& sink_;
  const bool writes_;
  std::string_view piece_;
  size_t p_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  std::string number_;
  std::string out_;
};

}  // namespace

bool IndentEncodedPieces(const TextPieces& next, std::string_view indent, const LayoutPieces& out) {
  return Indenter(next, indent, out).Run();
}

std::optional<std::string> IndentEncoded(std::string_view compact, std::string_view indent) {
  bool given = false;
  const TextPieces next = [&]() -> std::optional<std::string_view> {
    if (given) return std::string_view();
    given = true;
    return compact;
  };
  std::string laidOut;
  laidOut.reserve(compact.size() + compact.size() / 2);
  const LayoutPieces keep = [&](std::string_view piece) { laidOut.append(piece); };
  if (!IndentEncodedPieces(next, indent, keep)) return std::nullopt;
  return laidOut;
}

}  // namespace ostrel::json
