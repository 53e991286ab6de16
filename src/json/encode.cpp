#include "json/encode.h"

#include <charconv>
#include <cmath>

namespace ostrel::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
size_t ValidSequenceLength(std::string_view s, size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b0 == 0xE0 && b1 < 0xA0) return 0;                   // overlong
  if (b0 == 0xED && b1 >= 0xA0) return 0;                  // surrogate
  if (b0 == 0xF0 && b1 < 0x90) return 0;                   // overlong
  if (b0 == 0xF4 && b1 >= 0x90) return 0;                  // beyond U+10FFFF
  return len;
}

class Writer {
 public:
  explicit Writer(std::string_view indent) : indent_(indent) {}

  Status Write(const Value& v, int depth) {
    switch (v.kind()) {
      case Kind::Null: out_ += "null"; return {};
      case Kind::Bool: out_ += v.as_bool() ? "true" : "false"; return {};
      case Kind::Number: return AppendNumber(out_, v.as_number());
      case Kind::String: AppendQuoted(out_, v.as_string()); return {};
      case Kind::Array: return WriteArray(v.as_array(), depth);
      case Kind::Object: return WriteObject(v.as_object(), depth);
    }
    return {};
  }

  std::string Take() { return std::move(out_); }

 private:
  Status WriteArray(const Array& a, int depth) {
    if (a.empty()) {
      out_ += "[]";
      return {};
    }
    out_ += '[';
    for (size_t i = 0; i < a.size(); ++i) {
      if (i) out_ += ',';
      NewLine(depth + 1);
      if (auto st = Write(a[i], depth + 1); !st) return st;
    }
    NewLine(depth);
    out_ += ']';
    return {};
  }

  Status WriteObject(const Object& o, int depth) {
    if (o.empty()) {
      out_ += "{}";
      return {};
    }
    out_ += '{';
    bool first = true;
    for (const auto& [key, value] : o) {
      if (!first) out_ += ',';
      first = false;
      NewLine(depth + 1);
      AppendQuoted(out_, key);
      out_ += indent_.empty() ? ":" : ": ";
      if (auto st = Write(value, depth + 1); !st) return st;
    }
    NewLine(depth);
    out_ += '}';
    return {};
  }

  void NewLine(int depth) {
    if (indent_.empty()) return;
    out_ += '\n';
    for (int i = 0; i < depth; ++i) out_ += indent_;
  }

  std::string_view indent_;
  std::string out_;
};

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<': case '>': case '&': AppendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) AppendUnicodeEscape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t len = ValidSequenceLength(s, i);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      AppendUnicodeEscape(out, static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

Status AppendNumber(std::string& out, double f) {
  if (std::isnan(f)) return Fail("json: unsupported value: NaN");
  if (std::isinf(f)) return Fail(f > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  double abs = std::fabs(f);
  bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, res.ptr - buf);
  if (exponent) {
    // "1e-07" -> "1e-7": a single-digit negative exponent loses its zero.
    size_t n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      out.append(text.substr(0, n - 2));
      out += text[n - 1];
      return {};
    }
  }
  out.append(text);
  return {};
}

Result<std::string> Encode(const Value& value) {
  Writer w("");
  if (auto st = w.Write(value, 0); !st) return std::unexpected(st.error());
  return w.Take();
}

Result<std::string> EncodeIndent(const Value& value, std::string_view indent) {
  Writer w(indent);
  if (auto st = w.Write(value, 0); !st) return std::unexpected(st.error());
  return w.Take();
}

}  // namespace ostrel::json
