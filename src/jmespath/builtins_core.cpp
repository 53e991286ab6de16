// The original function library apart from sorting and the functions that
// apply expressions (see builtins_collections.cpp).
#include <algorithm>
#include <charconv>
#include <cmath>

#include "jmespath/builtin_util.h"
#include "jmespath/errors.h"
#include "jmespath/functions.h"
#include "jmespath/utf8.h"
#include "json/encode.h"

namespace ostrel::jmespath {

namespace {

Result<Ref> Abs(std::vector<Arg>& a, const Applier&) { return Ref::Own(json::Value(std::fabs(Num(a[0])))); }
Result<Ref> Ceil(std::vector<Arg>& a, const Applier&) { return Ref::Own(json::Value(std::ceil(Num(a[0])))); }
Result<Ref> Floor(std::vector<Arg>& a, const Applier&) { return Ref::Own(json::Value(std::floor(Num(a[0])))); }

double Total(const json::Array& numbers) {
  double total = 0;
  for (const json::Value& n : numbers) total += n.as_number();
  return total;
}

Result<Ref> Sum(std::vector<Arg>& a, const Applier&) { return FiniteNumber(Total(Arr(a[0])), "sum"); }

Result<Ref> Avg(std::vector<Arg>& a, const Applier&) {
  const json::Array& numbers = Arr(a[0]);
  if (numbers.empty()) return Ref();
  return FiniteNumber(Total(numbers) / static_cast<double>(numbers.size()), "avg");
}

Result<Ref> Max(std::vector<Arg>& a, const Applier&) {
  const json::Array& items = Arr(a[0]);
  if (items.empty()) return Ref();
  return a[0].value.Part(*std::max_element(items.begin(), items.end(), Less));
}

Result<Ref> Min(std::vector<Arg>& a, const Applier&) {
  const json::Array& items = Arr(a[0]);
  if (items.empty()) return Ref();
  return a[0].value.Part(*std::min_element(items.begin(), items.end(), Less));
}

Result<Ref> Length(std::vector<Arg>& a, const Applier&) {
  const json::Value& v = *a[0].value;
  size_t n = v.is_string() ? utf8::Length(v.as_string()) : v.is_array() ? v.as_array().size() : v.as_object().size();
  return Ref::Own(json::Value(n));
}

Result<Ref> Type(std::vector<Arg>& a, const Applier&) {
  return Ref::Own(json::Value(std::string(json::KindName(a[0].value->kind()))));
}

Result<Ref> ToArray(std::vector<Arg>& a, const Applier&) {
  if (a[0].value->is_array()) return a[0].value;
  json::Array one;
  one.push_back(std::move(a[0].value).Take());
  return Ref::Own(json::Value(std::move(one)));
}

Result<Ref> ToString(std::vector<Arg>& a, const Applier&) {
  if (a[0].value->is_string()) return a[0].value;
  auto text = json::Encode(*a[0].value);
  if (!text) return Fail(ErrorKind::InvalidValue, "to_string(): " + text.error().Text());
  return Ref::Own(json::Value(std::move(*text)));
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

Result<Ref> ToNumber(std::vector<Arg>& a, const Applier&) {
  const json::Value& v = *a[0].value;
  if (v.is_number()) return a[0].value;
  if (!v.is_string() || !IsJsonNumber(v.as_string())) return Ref();
  double number = 0;
  const std::string& s = v.as_string();
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(number)) return Ref();
  return Ref::Own(json::Value(number));
}

Result<Ref> NotNull(std::vector<Arg>& a, const Applier&) {
  for (Arg& arg : a) {
    if (!arg.value->is_null()) return std::move(arg.value);
  }
  return Ref();
}

Result<Ref> Contains(std::vector<Arg>& a, const Applier&) {
  const json::Value& subject = *a[0].value;
  const json::Value& search = *a[1].value;
  if (subject.is_string()) {
    return Ref::Bool(search.is_string() && subject.as_string().find(search.as_string()) != std::string::npos);
  }
  const json::Array& items = subject.as_array();
  return Ref::Bool(std::find(items.begin(), items.end(), search) != items.end());
}

Result<Ref> Keys(std::vector<Arg>& a, const Applier&) {
  json::Array keys;
  keys.reserve(a[0].value->as_object().size());
  for (const auto& member : a[0].value->as_object()) keys.emplace_back(member.first);
  return Ref::Own(json::Value(std::move(keys)));
}

Result<Ref> Values(std::vector<Arg>& a, const Applier&) {
  json::Array values;
  values.reserve(a[0].value->as_object().size());
  for (const auto& member : a[0].value->as_object()) values.push_back(member.second);
  return Ref::Own(json::Value(std::move(values)));
}

Result<Ref> Merge(std::vector<Arg>& a, const Applier&) {
  if (a.size() == 1) return a[0].value;
  json::Value first = std::move(a[0].value).Take();
  json::Object merged = std::move(first.as_object());
  for (size_t i = 1; i < a.size(); ++i) {
    for (const auto& member : a[i].value->as_object()) merged.Set(member.first, member.second);
  }
  return Ref::Own(json::Value(std::move(merged)));
}

Result<Ref> Reverse(std::vector<Arg>& a, const Applier&) {
  if (a[0].value->is_array()) {
    json::Value array = std::move(a[0].value).Take();
    json::Array items = std::move(array.as_array());
    std::reverse(items.begin(), items.end());
    return Ref::Own(json::Value(std::move(items)));
  }
  const std::string& text = Str(a[0]);
  std::vector<size_t> offsets = utf8::Offsets(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = offsets.size() - 1; i > 0; --i) out.append(text, offsets[i - 1], offsets[i] - offsets[i - 1]);
  return Ref::Own(json::Value(std::move(out)));
}

Result<Ref> Join(std::vector<Arg>& a, const Applier&) {
  const std::string& glue = Str(a[0]);
  std::string out;
  bool first = true;
  for (const json::Value& item : Arr(a[1])) {
    if (!first) out += glue;
    out += item.as_string();
    first = false;
  }
  return Ref::Own(json::Value(std::move(out)));
}

Result<Ref> StartsWith(std::vector<Arg>& a, const Applier&) { return Ref::Bool(Str(a[0]).starts_with(Str(a[1]))); }
Result<Ref> EndsWith(std::vector<Arg>& a, const Applier&) { return Ref::Bool(Str(a[0]).ends_with(Str(a[1]))); }

}  // namespace

const std::vector<Builtin>& CoreBuiltins() {
  static const std::vector<Builtin> builtins = {
      {"abs", 1, 1, {kNumber}, Abs},
      {"avg", 1, 1, {kArrayOfNumber}, Avg},
      {"ceil", 1, 1, {kNumber}, Ceil},
      {"contains", 2, 2, {kArray | kString, kAny}, Contains},
      {"ends_with", 2, 2, {kString, kString}, EndsWith},
      {"floor", 1, 1, {kNumber}, Floor},
      {"join", 2, 2, {kString, kArrayOfString}, Join},
      {"keys", 1, 1, {kObject}, Keys},
      {"length", 1, 1, {kString | kArray | kObject}, Length},
      {"max", 1, 1, {kArrayOfNumber | kArrayOfString}, Max},
      {"merge", 1, kVariadic, {kObject}, Merge},
      {"min", 1, 1, {kArrayOfNumber | kArrayOfString}, Min},
      {"not_null", 1, kVariadic, {kAny}, NotNull},
      {"reverse", 1, 1, {kString | kArray}, Reverse},
      {"starts_with", 2, 2, {kString, kString}, StartsWith},
      {"sum", 1, 1, {kArrayOfNumber}, Sum},
      {"to_array", 1, 1, {kAny}, ToArray},
      {"to_number", 1, 1, {kAny}, ToNumber},
      {"to_string", 1, 1, {kAny}, ToString},
      {"type", 1, 1, {kAny}, Type},
      {"values", 1, 1, {kObject}, Values},
  };
  return builtins;
}

}  // namespace ostrel::jmespath
