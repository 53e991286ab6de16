#include "json/encode.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace ostrel::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

class Writer {
 public:
  explicit Writer(std::string_view indent) : indent_(indent) {}

  Status Write(const Value& v, int depth) {
    switch (v.kind()) {
      case Kind::Null: out_ += "null"; return {};
      case Kind::Bool: out_ += v.as_bool() ? "true" : "false"; return {};
      case Kind::Number:
        if (auto exact = v.exact_integer()) {
          out_ += std::to_string(*exact);
          return {};
        }
        return AppendNumber(out_, v.as_number());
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
    Rune r = DecodeRune(s, i);
    if (r.len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (r.cp == 0x2028 || r.cp == 0x2029) {
      AppendUnicodeEscape(out, r.cp);
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  out += '"';
}

namespace {

// The shortest digits that read back as `f` (|f| >= 1), laid out without an
// exponent: zeros stand for the digits the double does not hold. (The fixed
// form of to_chars writes the double's exact value instead, every digit of
// 12345678901234567168 where 12345678901234567000 reads back the same: digits
// the number never had, past the 64-bit integers.)
void AppendWholeShortest(std::string& out, double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view text(buf, res.ptr - buf);
  size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  size_t exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits(mantissa.substr(0, 1));
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));  // past the point
  const size_t whole = exponent + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    return;
  }
  out.append(digits, 0, whole);
  out += '.';
  out.append(digits, whole);
}

}  // namespace

Status AppendNumber(std::string& out, double f) {
  if (std::isnan(f)) return Fail("json: unsupported value: NaN");
  if (std::isinf(f)) return Fail(f > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  double abs = std::fabs(f);
  bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  // An integral number within the 64-bit range is an integer (a count, an
  // id) and keeps its digits, as the text writers print it.
  if (abs >= 1 && f >= -9223372036854775808.0 && f < 9223372036854775808.0 && f == std::trunc(f)) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(f));
    out.append(buf, res.ptr);
    return {};
  }
  if (!exponent && abs >= 1) {
    AppendWholeShortest(out, f);
    return {};
  }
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

Result<std::string> Encode(const Value& value) { return EncodeIndent(value, ""); }

Result<std::string> EncodeIndent(const Value& value, std::string_view indent) {
  Writer w(indent);
  if (auto st = w.Write(value, 0); !st) return std::unexpected(st.error());
  return w.Take();
}

}  // namespace ostrel::json
