#include "openapi/yaml_to_json.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "json/parse.h"

namespace ostrel::openapi {

namespace {

bool IsNullWord(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> BoolWord(const std::string& s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Decimal integers and floats of the core schema, plus .inf and .nan.
std::optional<double> NumberWord(const std::string& s) {
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf") return HUGE_VAL;
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -HUGE_VAL;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return NAN;
  std::string_view v(s);
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.')) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

json::Value Scalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  const std::string& tag = node.Tag();
  if (tag == "?") {
    if (IsNullWord(text)) return json::Value();
    if (auto b = BoolWord(text)) return json::Value(*b);
    if (auto n = NumberWord(text)) return json::Value(*n);
  }
  return json::Value(text);
}

class Converter {
 public:
  explicit Converter(size_t budget) : budget_(budget) {}

  Result<json::Value> Convert(const YAML::Node& node, int depth) {
    if (depth > json::kMaxDepth) return Fail("exceeded max depth of " + std::to_string(json::kMaxDepth));
    if (budget_ == 0) return Fail("document expands beyond its node budget (aliases?)");
    --budget_;
    switch (node.Type()) {
      case YAML::NodeType::Scalar:
        return Scalar(node);
      case YAML::NodeType::Sequence:
        return Sequence(node, depth);
      case YAML::NodeType::Map:
        return Map(node, depth);
      default:
        return json::Value();
    }
  }

 private:
  Result<json::Value> Sequence(const YAML::Node& node, int depth) {
    json::Array items;
    items.reserve(node.size());
    for (const auto& item : node) {
      auto value = Convert(item, depth + 1);
      if (!value) return value;
      items.push_back(std::move(*value));
    }
    return json::Value(std::move(items));
  }

  Result<json::Value> Map(const YAML::Node& node, int depth) {
    std::vector<json::Object::Member> members;
    members.reserve(node.size());
    for (const auto& entry : node) {
      if (!entry.first.IsScalar()) return Fail("mapping key is not a scalar");
      auto value = Convert(entry.second, depth + 1);
      if (!value) return value;
      members.emplace_back(entry.first.Scalar(), std::move(*value));
    }
    return json::Value(json::Object::FromMembers(std::move(members)));
  }

  size_t budget_;
};

}  // namespace

Result<json::Value> YamlToJson(std::string_view text) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    // Without aliases a document has fewer nodes than bytes; the slack leaves
    // room for modest reuse of anchors.
    return Converter(text.size() * 4 + 4096).Convert(root, 0);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace ostrel::openapi
