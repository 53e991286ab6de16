/*
 * Parses YAML with yaml-cpp and copies the node tree into JSON values, typing plain scalars on the
 * way. The walk goes depth first and visits an aliased node again at each use, so two budgets,
 * nodes and bytes, run across the whole document. Text is charged before it is copied. Crossing a
 * bound gives an error that wraps one shared marker, which sets it apart from malformed text.
 */
#include "openapi/yaml_to_json.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>

#include "base/byte_size.h"
#include "json/parse.h"

namespace ostrel::openapi {

namespace {

bool IsNullWord(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// The YAML 1.1 words `yes`, `no`, `on` and `off` stay text.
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
  // `std::from_chars` accepts no leading plus.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  // `std::from_chars` would also read the words `inf` and `nan`, which are plain text in YAML
  // without their dot.
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.')) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole text must be a number: `1.0.3` stops parsing after `1.0` and stays text, as does a
  // value out of range for a double.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

json::Value Scalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  const std::string& tag = node.Tag();
  // yaml-cpp tags an untagged plain scalar "?" and a quoted one "!", so `200` becomes a number and
  // `"200"` stays text.
  if (tag == "?") {
    if (IsNullWord(text)) return json::Value();
    if (auto b = BoolWord(text)) return json::Value(*b);
    if (auto n = NumberWord(text)) return json::Value(*n);
  }
  return json::Value(text);
}

const Error& YamlLimit() {
  static const Error err = Error::New("yaml: past a bound");
  return err;
}

std::unexpected<Error> Limit(std::string text) { return Fail(Error::Wrap(std::move(text), YamlLimit())); }

// What a node adds to the document written out: its text and a separator.
constexpr uint64_t kNodePunctuation = 2;

class Converter {
 public:
  Converter(size_t nodes, uint64_t bytes) : nodes_(nodes), maxBytes_(bytes) {}

  Result<json::Value> Convert(const YAML::Node& node, int depth) {
    if (depth > json::kMaxDepth) return Limit("exceeded max depth of " + std::to_string(json::kMaxDepth));
    if (nodes_ == 0) return Limit("document expands beyond its node budget (aliases?)");
    --nodes_;
    switch (node.Type()) {
      case YAML::NodeType::Scalar:
        // Counted before it is copied: an alias of a large scalar costs its
        // whole size again.
        if (auto ok = Charge(node.Scalar().size()); !ok) return std::unexpected(ok.error());
        return Scalar(node);
      case YAML::NodeType::Sequence:
        return Sequence(node, depth);
      case YAML::NodeType::Map:
        return Map(node, depth);
      // Null and undefined nodes use up a node but no bytes.
      default:
        return json::Value();
    }
  }

 private:
  Status Charge(uint64_t textBytes) {
    const uint64_t cost = textBytes + kNodePunctuation;
    // `built_` never exceeds `maxBytes_`, so this subtraction cannot wrap, whereas adding `cost`
    // to `built_` might. With a bound of 10 and 6 built, a scalar of 2 bytes costs 4 and just
    // fits; one of 3 bytes is refused.
    if (cost > maxBytes_ - built_) {
      return Limit("aliases expand the document past " + ByteSizeText(maxBytes_) +
                   ", the most a description may take written out");
    }
    built_ += cost;
    return {};
  }

  Result<json::Value> Sequence(const YAML::Node& node, int depth) {
    json::Array items;
    // Each item needs a node, so reserving beyond the remaining budget would waste memory on items
    // that will be refused.
    items.reserve(std::min(node.size(), nodes_));
    for (const auto& item : node) {
      auto value = Convert(item, depth + 1);
      if (!value) return value;
      items.push_back(std::move(*value));
    }
    return json::Value(std::move(items));
  }

  Result<json::Value> Map(const YAML::Node& node, int depth) {
    std::vector<json::Object::Member> members;
    members.reserve(std::min(node.size(), nodes_));
    for (const auto& entry : node) {
      // JSON member names are text, so keys skip the typing in Scalar: a response code `200`
      // becomes the name "200". Keys cost bytes but no node.
      if (!entry.first.IsScalar()) return Fail("mapping key is not a scalar");
      if (auto ok = Charge(entry.first.Scalar().size()); !ok) return std::unexpected(ok.error());
      auto value = Convert(entry.second, depth + 1);
      if (!value) return value;
      members.emplace_back(entry.first.Scalar(), std::move(*value));
    }
    return json::Value(json::Object::FromMembers(std::move(members)));
  }

  size_t nodes_;
  const uint64_t maxBytes_;
  uint64_t built_ = 0;
};

}  // namespace

bool IsYamlLimit(const Error& err) { return err.Is(YamlLimit()); }

Result<json::Value> YamlToJson(std::string_view text, uint64_t max_bytes) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    // Without aliases a document has fewer nodes than bytes; the slack leaves
    // room for modest reuse of anchors.
    return Converter(text.size() * 4 + 4096, max_bytes).Convert(root, 0);
  } catch (const std::bad_alloc&) {
    // Both rethrowing handlers must come before the general one, since these types derive from
    // `std::exception`.
    throw;  // not a fault of the text: the entry point reports it
  } catch (const std::length_error&) {
    throw;
  } catch (const std::exception& e) {
    // Parse errors arrive as exceptions, while the converter's own refusals are already returned
    // as results.
    return Fail(e.what());
  }
}

}  // namespace ostrel::openapi
