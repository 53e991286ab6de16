#include "jmespath/functions.h"

#include <string>
#include <unordered_map>

#include "jmespath/errors.h"

namespace ostrel::jmespath {

namespace {

const std::unordered_map<std::string_view, const Builtin*>& Registry() {
  static const auto* registry = [] {
    auto* map = new std::unordered_map<std::string_view, const Builtin*>();
    for (const auto* group : {&CoreBuiltins(), &StringBuiltins(), &CollectionBuiltins()}) {
      for (const Builtin& builtin : *group) map->emplace(builtin.name, &builtin);
    }
    return map;
  }();
  return *registry;
}

uint16_t KindBit(json::Kind kind) {
  switch (kind) {
    case json::Kind::Null: return kNull;
    case json::Kind::Bool: return kBoolean;
    case json::Kind::Number: return kNumber;
    case json::Kind::String: return kString;
    case json::Kind::Array: return kArray;
    case json::Kind::Object: return kObject;
  }
  return 0;
}

bool AllElements(const json::Value& array, json::Kind kind) {
  for (const json::Value& element : array.as_array()) {
    if (element.kind() != kind) return false;
  }
  return true;
}

bool Accepts(uint16_t bits, const Arg& arg) {
  if (arg.expr != nullptr) return (bits & kExpref) != 0;
  const json::Value& value = *arg.value;
  if (bits & KindBit(value.kind())) return true;
  if (!value.is_array()) return false;
  return ((bits & kArrayOfNumber) && AllElements(value, json::Kind::Number)) ||
         ((bits & kArrayOfString) && AllElements(value, json::Kind::String)) ||
         ((bits & kArrayOfArray) && AllElements(value, json::Kind::Array));
}

// "string or array[number]".
std::string Describe(uint16_t bits) {
  static constexpr std::pair<uint16_t, std::string_view> kNames[] = {
      {kNull, "null"},     {kBoolean, "boolean"}, {kNumber, "number"},
      {kString, "string"}, {kArray, "array"},     {kObject, "object"},
      {kExpref, "expression reference (&...)"},   {kArrayOfNumber, "array[number]"},
      {kArrayOfString, "array[string]"},          {kArrayOfArray, "array[array]"},
  };
  if ((bits & kAny) == kAny) return "any value";
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if (!(bits & bit)) continue;
    if (!out.empty()) out += " or ";
    out += name;
  }
  return out;
}

std::string Plural(int n, std::string_view word) { return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s"); }

}  // namespace

const Builtin* FindBuiltin(std::string_view name) {
  const auto& registry = Registry();
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

Status CheckArity(const Builtin& builtin, size_t count) {
  const int n = static_cast<int>(count);
  if (n >= builtin.min_args && (builtin.max_args == kVariadic || n <= builtin.max_args)) return {};
  std::string want = builtin.max_args == kVariadic ? "at least " + Plural(builtin.min_args, "argument")
                     : builtin.min_args == builtin.max_args
                         ? Plural(builtin.min_args, "argument")
                         : std::to_string(builtin.min_args) + " to " + Plural(builtin.max_args, "argument");
  return Fail(ErrorKind::InvalidArity,
              std::string(builtin.name) + "() takes " + want + ", got " + std::to_string(count));
}

Status CheckTypes(const Builtin& builtin, const std::vector<Arg>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    uint16_t bits = builtin.params[std::min(i, builtin.params.size() - 1)];
    if (Accepts(bits, args[i])) continue;
    std::string got(TypeName(args[i]));
    if (args[i].expr == nullptr && args[i].value->is_array() && (bits & (kArrayOfNumber | kArrayOfString | kArrayOfArray))) {
      got = "an array with other elements";
    }
    return Fail(ErrorKind::InvalidType, "argument " + std::to_string(i + 1) + " of " + std::string(builtin.name) +
                                            "() must be " + Describe(bits) + ", got " + got);
  }
  return {};
}

std::string_view TypeName(const Arg& arg) {
  if (arg.expr != nullptr) return "expression reference";
  return json::KindName(arg.value->kind());
}

}  // namespace ostrel::jmespath
