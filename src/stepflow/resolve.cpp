#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/number_text.h"
#include "base/quote.h"
#include "jmespath/eval.h"
#include "json/encode.h"
#include "stepflow/stepflow.h"

namespace ostrel::stepflow {

Result<std::string> ResolveArg(std::string_view value, const Inputs& inputs, const Bindings& bindings) {
  if (!value.starts_with('$')) return std::string(value);
  const std::string_view body = value.substr(1);
  const size_t dot = body.find('.');
  if (dot == std::string_view::npos) {
    auto it = inputs.find(body);
    if (it == inputs.end()) return Fail("$" + std::string(body) + " is not set (an optional input that was not supplied)");
    return it->second;
  }
  const std::string_view step = body.substr(0, dot);
  const std::string_view rest = body.substr(dot + 1);
  auto bound = bindings.find(step);
  if (bound == bindings.end()) {
    return Fail("$" + std::string(body) + ": step " + Quote(step) + " is not bound (it runs later or sets no `as`)");
  }
  // The path sees only the response it names: inputs and other steps are
  // reachable through their own references, never as $variables here.
  auto selected = jmespath::Eval(bound->second, rest, {});
  if (!selected) return FailPrefix("$" + std::string(body) + ": ", selected.error());
  if (selected->is_null()) return Fail("$" + std::string(body) + " resolved to null in the prior response");
  return ScalarToString(*selected);
}

std::string ResolveArgDry(std::string_view value, const Inputs& inputs) {
  if (!value.starts_with('$')) return std::string(value);
  const std::string_view body = value.substr(1);
  if (body.find('.') == std::string_view::npos) {
    if (auto it = inputs.find(body); it != inputs.end()) return it->second;
  }
  return "${" + std::string(body) + "}";
}

std::string ScalarToString(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Bool:
      return value.as_bool() ? "true" : "false";
    case json::Kind::String:
      return value.as_string();
    case json::Kind::Number: {
      // An id past 2^53 must reach the next request with every digit.
      if (auto exact = value.exact_integer()) return std::to_string(*exact);
      const double n = value.as_number();
      // 2^63 is exact as a double; the range is half-open because INT64_MAX is not.
      constexpr double kTwo63 = 9223372036854775808.0;
      std::string out;
      if (std::isfinite(n) && std::trunc(n) == n && n >= -kTwo63 && n < kTwo63) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(n));
        out.assign(buf, end);
      } else {
        AppendShortestNumber(out, n);
      }
      return out;
    }
    case json::Kind::Array:
    case json::Kind::Object:
      break;
  }
  // Policies select scalars; a structure still gets a stable form so that a
  // mistaken path shows what it selected. A decoded response holds no
  // non-finite number, so the encoding cannot fail.
  return json::Encode(value).value_or("null");
}

Bindings CondScope(const Bindings& jmesVars, const Bindings& bindings) {
  Bindings scope = jmesVars;
  for (const auto& [name, value] : bindings) scope.insert_or_assign(name, value);
  return scope;
}

}  // namespace ostrel::stepflow
