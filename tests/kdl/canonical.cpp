#include "kdl/canonical.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace ostrel::kdl::testing {
namespace {

bool IsBareIdentifier(std::string_view s, Dialect d) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    if (!IsIdentifierChar(DecodeAt(s, i, &len), d)) return false;
    i += len;
  }
  auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  size_t k = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (digit(k)) return false;
  if (d == Dialect::V2) {
    if (k < s.size() && s[k] == '.' && digit(k + 1)) return false;
    for (std::string_view kw : {"true", "false", "null", "inf", "-inf", "nan"})
      if (s == kw) return false;
  } else {
    if (s == "true" || s == "false" || s == "null") return false;
    if (s[0] == 'r' && s.size() > 1 && (s[1] == '"' || s[1] == '#')) return false;
  }
  return true;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    char32_t c = DecodeAt(s, i, &len);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (IsDisallowedLiteral(c) || c == 0x0B || c == 0x85 || c == 0x2028 || c == 0x2029) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  return out + "\"";
}

std::string Str(std::string_view s, Dialect d) { return IsBareIdentifier(s, d) ? std::string(s) : Quoted(s); }

std::string Float(const Value& v) {
  double x = v.as_float();
  if (std::isnan(x)) return "#nan";
  if (std::isinf(x)) return x > 0 ? "#inf" : "#-inf";
  const std::string& lit = v.literal();
  size_t e = lit.find_first_of("eE");
  char buf[1024];  // fixed notation of a double can take over 300 digits
  if (e == std::string::npos) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  size_t se = s.find('e');
  std::string mantissa = s.substr(0, se);
  int exponent = std::stoi(s.substr(se + 1));
  if (lit.substr(0, e).find('.') != std::string::npos && mantissa.find('.') == std::string::npos) mantissa += ".0";
  return mantissa + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

std::string BigFloatText(const std::string& text) {
  std::string s = text;
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  s[e] = 'E';
  if (e + 1 < s.size() && s[e + 1] != '+' && s[e + 1] != '-') s.insert(e + 1, "+");
  return s;
}

std::string ValueText(const Value& v, Dialect d) {
  std::string out;
  if (v.type()) out = "(" + Str(*v.type(), d) + ")";
  switch (v.kind()) {
    case Value::Kind::String: return out + (d == Dialect::V1 ? Quoted(v.as_string()) : Str(v.as_string(), d));
    case Value::Kind::Int: return out + std::to_string(v.as_int());
    case Value::Kind::BigInt: return out + v.as_big_int().digits;
    case Value::Kind::Float: return out + Float(v);
    case Value::Kind::BigFloat: return out + BigFloatText(v.as_big_float().text);
    case Value::Kind::Bool:
      return out + (d == Dialect::V2 ? "#" : "") + (v.as_bool() ? "true" : "false");
    case Value::Kind::Null: return out + (d == Dialect::V2 ? "#null" : "null");
  }
  return out;
}

void PrintNode(const Node& n, Dialect d, int indent, std::string* out) {
  out->append(static_cast<size_t>(indent) * 4, ' ');
  if (n.type) *out += "(" + Str(*n.type, d) + ")";
  *out += Str(n.name, d);
  for (const Value& a : n.args) *out += " " + ValueText(a, d);
  auto props = n.props;
  std::stable_sort(props.begin(), props.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, v] : props) *out += " " + Str(k, d) + "=" + ValueText(v, d);
  if (!n.children.empty()) {
    *out += " {\n";
    for (const Node& c : n.children) PrintNode(c, d, indent + 1, out);
    out->append(static_cast<size_t>(indent) * 4, ' ');
    *out += "}";
  }
  *out += "\n";
}

}  // namespace

std::string PrintCanonical(const Document& doc, Dialect d) {
  std::string out;
  for (const Node& n : doc.nodes) PrintNode(n, d, 0, &out);
  return out.empty() ? "\n" : out;
}

}  // namespace ostrel::kdl::testing
