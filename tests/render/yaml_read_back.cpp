// libstdc++'s <regex> trips a false -Wmaybe-uninitialized under g++ 12.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "render/yaml_read_back.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <regex>

namespace ostrel::render::yamlcheck {

namespace {

// The empty alternative at the end makes an empty plain scalar null. All these expressions are
// used with regex_match, so they must cover the whole scalar.
const std::regex kCoreNull("null|Null|NULL|~|");
const std::regex kCoreBool("true|True|TRUE|false|False|FALSE");
const std::regex kCoreInt("[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+");
// Also matches plain integers such as 123, which does no harm because Plain converts both number
// forms the same way.
const std::regex kCoreFloat(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
const std::regex kCoreSpecial(R"([-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
// The YAML 1.1 type repository's expressions for the implicit types.
const std::regex kOldBool("y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
// Covers forms the core schema reads as text, such as 1_000, 0b11 and the base 60 form 1:30.
const std::regex kOldInt(
    "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+");
// The fraction may hold further dots, so 1.2.3 counts as a float here, and 1:30:00.5 matches the
// base 60 branch.
const std::regex kOldFloat(
    R"([-+]?([0-9][0-9_]*)?\.[0-9.]*([eE][-+][0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
const std::regex kOldTimestamp(
    R"([0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?(([Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](\.[0-9]*)?(([ \t]*)Z|[-+][0-9][0-9]?(:[0-9][0-9])?)?)?)");
const std::regex kOldOther("=|<<|~|null|Null|NULL|");

bool IsCoreNonText(const std::string& s) {
  return std::regex_match(s, kCoreNull) || std::regex_match(s, kCoreBool) || std::regex_match(s, kCoreInt) ||
         std::regex_match(s, kCoreFloat) || std::regex_match(s, kCoreSpecial);
}

bool IsOldNonText(const std::string& s) {
  return std::regex_match(s, kOldBool) || std::regex_match(s, kOldInt) || std::regex_match(s, kOldFloat) ||
         std::regex_match(s, kOldTimestamp) || std::regex_match(s, kOldOther);
}

// Turns a yaml-cpp tree into a json::Value by recursion. Problems do not stop the walk; the first
// one is kept until TakeProblem, so one Reader can serve several documents.
class Reader {
 public:
  json::Value Node(const YAML::Node& node) {
    switch (node.Type()) {
      case YAML::NodeType::Null: return json::Value();
      // yaml-cpp gives quoted and block scalars the tag "!", which marks them as text whatever
      // they spell. Other scalars go through Plain, so a quoted "true" stays text and a bare true
      // becomes a boolean.
      case YAML::NodeType::Scalar: return node.Tag() == "!" ? json::Value(node.Scalar()) : Plain(node.Scalar());
      case YAML::NodeType::Sequence: {
        json::Array out;
        for (const auto& element : node) out.push_back(Node(element));
        return json::Value(std::move(out));
      }
      case YAML::NodeType::Map: {
        json::Object out;
        for (const auto& member : node) {
          json::Value key = member.first.Tag() == "!" ? json::Value(member.first.Scalar()) : Plain(member.first.Scalar());
          // Objects take only string keys, so a key such as a bare 1 is reported and its member,
          // value included, is left out.
          if (!key.is_string()) {
            Problem("key reads back as another type: " + member.first.Scalar());
            continue;
          }
          // Must look before Set, since afterwards the key would be found every time.
          if (out.Find(key.as_string()) != nullptr) Problem("repeated key " + key.as_string());
          out.Set(key.as_string(), Node(member.second));
        }
        return json::Value(std::move(out));
      }
      case YAML::NodeType::Undefined: break;
    }
    Problem("undefined node");
    return json::Value();
  }

  // Moves the text out, so call it once, after the last Node call.
  std::string TakeProblem() { return std::move(problem_); }

 private:
  json::Value Plain(const std::string& s) {
    // Checked first but does not end the method: a bare yes is reported and still returned as
    // text. A bare 0777 is not reported, because the core schema already reads it as the number
    // 777.
    if (IsOldNonText(s) && !IsCoreNonText(s)) Problem("plain scalar a YAML 1.1 reader takes for another type: " + s);
    if (std::regex_match(s, kCoreNull)) return json::Value();
    // The match leaves only t, T, f or F as the first letter, so that letter decides the value.
    if (std::regex_match(s, kCoreBool)) return json::Value(s[0] == 't' || s[0] == 'T');
    if (std::regex_match(s, kCoreSpecial)) {
      if (s.find_first_of("iI") == std::string::npos) return json::Value(std::nan(""));
      return json::Value(s[0] == '-' ? -INFINITY : INFINITY);
    }
    if (std::regex_match(s, kCoreInt) || std::regex_match(s, kCoreFloat)) {
      return json::Value(std::strtod(s.c_str(), nullptr));
    }
    return json::Value(s);
  }

  void Problem(std::string text) {
    // Later problems are dropped, so the report names the earliest one met in the walk.
    if (problem_.empty()) problem_ = std::move(text);
  }

  std::string problem_;
};

}  // namespace

ReadBack ReadYaml(std::string_view yaml) {
  try {
    Reader reader;
    json::Value value = reader.Node(YAML::Load(std::string(yaml)));
    return {std::move(value), reader.TakeProblem()};
  } catch (const YAML::Exception& e) {
    // Text that yaml-cpp cannot load gives a null value and the reason in the problem, so callers
    // need no handler for its exceptions.
    return {json::Value(), std::string("yaml-cpp: ") + e.what()};
  }
}

ReadBack ReadYamlStream(std::string_view yaml) {
  try {
    Reader reader;
    json::Array docs;
    // One Reader for the whole stream: the reported problem is the first one in any of its
    // documents.
    for (const auto& doc : YAML::LoadAll(std::string(yaml))) docs.push_back(reader.Node(doc));
    return {json::Value(std::move(docs)), reader.TakeProblem()};
  } catch (const YAML::Exception& e) {
    return {json::Value(), std::string("yaml-cpp: ") + e.what()};
  }
}

bool SameValue(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::Number:
      // NaN compares unequal to itself, so it needs its own test; 0 and -0 count as equal.
      return a.as_number() == b.as_number() || (std::isnan(a.as_number()) && std::isnan(b.as_number()));
    case json::Kind::Array: {
      const auto &x = a.as_array(), &y = b.as_array();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!SameValue(x[i], y[i])) return false;
      }
      return true;
    }
    case json::Kind::Object: {
      const auto &x = a.as_object(), &y = b.as_object();
      if (x.size() != y.size()) return false;
      // Members are paired by position, so both objects must yield their keys in the same order.
      // The size check above keeps j within y.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !SameValue(i->second, j->second)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

}  // namespace ostrel::render::yamlcheck
