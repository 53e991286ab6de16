// A strict RFC 8259 reader that hands what it reads to a handler, for the
// decoders that need more speed than a general library gives: the response
// decoder (json::Parse), the description loader's tree and the MCP server's
// reading of a request's id. UTF-8 is checked,
// lone surrogate escapes are refused, nesting is limited, and a number that
// no double holds is refused; anything else is left to the handler.
//
// The handler receives:
//   bool Null(); bool Bool(bool); bool Number(std::string_view text, bool integer);
//   bool String(std::string_view); bool Key(std::string_view);
//   bool StartObject(size_t at); bool EndObject(size_t at);
//   bool StartArray(size_t at); bool EndArray(size_t at);
// where `at` is the offset of the bracket. Texts are views valid until the
// next call: into the input when it holds no escape, else decoded. With
// kDecode false, strings are checked but never decoded (the views then hold
// the text as written, escapes and all). A handler returning false stops the
// reading.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::json {

struct ReadOptions {
  int max_depth = 512;
  // A UTF-8 byte order mark before the document is skipped.
  bool skip_bom = false;
};

// Where and why reading stopped; `what` is empty when the handler stopped it.
struct ReadFailure {
  size_t at = 0;
  std::string_view what;
};

namespace reader_detail {

// Eight bytes at a time: a mark in the high bit of every byte that is a
// quote, a backslash, a control character or not ASCII, the bytes a string
// scan must stop at. Marks above the first one may be false; the first one is
// always right.
inline uint64_t StopBytes(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto zero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w & kHigh) | (w & kHigh);
}

// How many bytes from `p` a string scan may pass over at once: those before
// the first one it must stop at among the next sixteen (or eight), all of
// them when there is none, and none near the end of the text.
inline size_t PlainRun(const char* p, const char* end) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed comparison: below 0x20 are the control characters, and below
    // zero every byte that is not ASCII.
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                                 _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(stops));
    return mask == 0 ? 16 : static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  if (end - p >= 8 && std::endian::native == std::endian::little) {
    uint64_t stops = StopBytes(p);
    return stops == 0 ? 8 : static_cast<size_t>(std::countr_zero(stops) / 8);
  }
  return 0;
}

// The value of a number's text as a double, false when it passes the range
// of doubles (an underflow reads as zero or the nearest subnormal).
inline bool ToDouble(std::string_view text, double& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec == std::errc::result_out_of_range) {
    out = std::strtod(std::string(text).c_str(), nullptr);
    return !std::isinf(out);
  }
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace reader_detail

// Decodes the escapes of a string's text already read as valid.
inline void AppendUnescaped(std::string_view text, std::string& out) {
  auto hex4 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v * 16 + static_cast<uint32_t>(HexDigitValue(text[at + k]));
    return v;
  };
  for (size_t i = 0; i < text.size();) {
    size_t slash = text.find('\\', i);
    out.append(text, i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    if (slash == std::string_view::npos) return;
    char c = text[slash + 1];
    i = slash + 2;
    switch (c) {
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'u': break;
      default: out += c; continue;  // '"', '\\' and '/'
    }
    uint32_t cp = hex4(i);
    i += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i + 2) - 0xDC00);
      i += 6;
    }
    AppendRune(out, cp);
  }
}

template <class Handler, bool kDecode = true>
class Reader {
 public:
  Reader(std::string_view text, Handler& handler, ReadOptions options = {})
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), handler_(handler), options_(options) {}

  // True when the whole text is one JSON document the handler took.
  bool Run() {
    if (options_.skip_bom && end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    SkipSpace();
    if (!ReadValue(0)) return false;
    SkipSpace();
    if (p_ != end_) return Error("unexpected text after the document");
    return true;
  }

  const ReadFailure& failure() const { return failure_; }

 private:
  bool Error(std::string_view what) {
    if (!failed_) {
      failed_ = true;
      failure_ = {static_cast<size_t>(p_ - begin_), what};
    }
    return false;
  }
  bool Took(bool ok) { return ok || Error(""); }

  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool ReadValue(int depth) {
    if (p_ == end_) return Error("unexpected end of input");
    switch (*p_) {
      case '{': return ReadObject(depth + 1);
      case '[': return ReadArray(depth + 1);
      case '"': {
        std::string_view s;
        return ReadString(s) && Took(handler_.String(s));
      }
      case 't': return Literal("true") && Took(handler_.Bool(true));
      case 'f': return Literal("false") && Took(handler_.Bool(false));
      case 'n': return Literal("null") && Took(handler_.Null());
      default: return ReadNumber();
    }
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Error("invalid literal");
    }
    p_ += word.size();
    return true;
  }

  size_t Offset() const { return static_cast<size_t>(p_ - begin_); }

  bool ReadObject(int depth) {
    if (depth > options_.max_depth) return Error("nesting too deep");
    if (!Took(handler_.StartObject(Offset()))) return false;
    ++p_;
    SkipSpace();
    if (p_ != end_ && *p_ == '}') return Took(handler_.EndObject(Offset())) && (++p_, true);
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return Error("expected a member name");
      std::string_view key;
      if (!ReadString(key) || !Took(handler_.Key(key))) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return Error("expected ':'");
      ++p_;
      SkipSpace();
      if (!ReadValue(depth)) return false;
      bool more = false;
      if (!NextOrClose('}', "expected ',' or '}'", more)) return false;
      if (!more) break;
    }
    if (!Took(handler_.EndObject(Offset()))) return false;
    ++p_;
    return true;
  }

  // After a member or an item: a ',' sets `more` and is passed over; the
  // closing bracket leaves `more` false and is left for the caller; anything
  // else is the error `expected`.
  bool NextOrClose(char close, std::string_view expected, bool& more) {
    SkipSpace();
    if (p_ == end_) return Error("unexpected end of input");
    if (*p_ == ',') {
      ++p_;
      more = true;
      return true;
    }
    if (*p_ != close) return Error(expected);
    return true;
  }

  bool ReadArray(int depth) {
    if (depth > options_.max_depth) return Error("nesting too deep");
    if (!Took(handler_.StartArray(Offset()))) return false;
    ++p_;
    SkipSpace();
    if (p_ != end_ && *p_ == ']') return Took(handler_.EndArray(Offset())) && (++p_, true);
    for (;;) {
      SkipSpace();
      if (!ReadValue(depth)) return false;
      bool more = false;
      if (!NextOrClose(']', "expected ',' or ']'", more)) return false;
      if (!more) break;
    }
    if (!Took(handler_.EndArray(Offset()))) return false;
    ++p_;
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool ReadNumber() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return Error("invalid value");
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    const bool integer = p_ == end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E');
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Error("invalid number");
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    bool exponent = false;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      exponent = true;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return Error("invalid number");
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    std::string_view text(start, static_cast<size_t>(p_ - start));
    // Only an exponent or some three hundred digits can pass the range of
    // doubles, so most numbers are not converted here.
    double unused = 0;
    if ((exponent || text.size() > 300) && !reader_detail::ToDouble(text, unused)) {
      return Error("number out of range");
    }
    return Took(handler_.Number(text, integer));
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

  bool ReadEscape() {
    ++p_;  // the backslash
    if (p_ == end_) return Error("unterminated string");
    char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return Error("invalid escape");
    }
    if (plain != 0) {
      if constexpr (kDecode) scratch_ += plain;
      return true;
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
    if constexpr (kDecode) AppendRune(scratch_, cp);
    return true;
  }

  // A string's text: a view of the input when it holds no escape (or when
  // nothing is decoded), else the decoded text in a scratch buffer.
  bool ReadString(std::string_view& out) {
    ++p_;  // the opening quote
    const char* start = p_;
    bool escaped = false;
    for (;;) {
      const char* run = p_;
      // Scanned through a local pointer: the member would be written back
      // at every step.
      const char* p = p_;
      while (p != end_) {
        p += reader_detail::PlainRun(p, end_);
        if (p == end_) break;
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c >= 0x80) {
          size_t len = DecodeRune(std::string_view(p, static_cast<size_t>(end_ - p)), 0).len;
          if (len == 0) {
            p_ = p;
            return Error("invalid UTF-8");
          }
          p += len;
          continue;
        }
        ++p;
      }
      p_ = p;
      if constexpr (kDecode) {
        if (escaped) scratch_.append(run, static_cast<size_t>(p_ - run));
      }
      if (p_ == end_) return Error("unterminated string");
      if (*p_ == '"') {
        if (kDecode && escaped) {
          out = scratch_;
        } else {
          out = std::string_view(start, static_cast<size_t>(p_ - start));
        }
        ++p_;
        return true;
      }
      if (static_cast<unsigned char>(*p_) < 0x20) return Error("control character in string");
      if (!escaped) {
        if constexpr (kDecode) scratch_.assign(start, static_cast<size_t>(p_ - start));
        escaped = true;
      }
      if (!ReadEscape()) return false;
    }
  }

  const char* p_;
  const char* begin_;
  const char* end_;
  Handler& handler_;
  ReadOptions options_;
  std::string scratch_;
  ReadFailure failure_;
  bool failed_ = false;
};

}  // namespace ostrel::json
