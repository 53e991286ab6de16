#include "openapi/json_pointer.h"

#include <charconv>
#include <string>

#include "base/hex.h"

namespace ostrel::openapi {

namespace {

std::string UnescapeToken(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

auto Items(const dom::Node& node) { return node.items(); }
const json::Array& Items(const json::Value& node) { return node.as_array(); }

template <class Node>
const Node* Step(const Node& node, const std::string& token) {
  if (node.is_object()) return node.Find(token);
  if (!node.is_array() || token.empty()) return nullptr;
  size_t index = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
  if (ec != std::errc() || end != token.data() + token.size()) return nullptr;
  if (token.size() > 1 && token[0] == '0') return nullptr;
  const auto& items = Items(node);
  return index < items.size() ? &items[index] : nullptr;
}

template <class Node>
const Node* Resolve(const Node& root, std::string_view ref) {
  if (ref.empty() || ref[0] != '#') return nullptr;
  std::string pointer = PercentDecodeLenient(ref.substr(1));
  if (pointer.empty()) return &root;
  if (pointer[0] != '/') return nullptr;
  const Node* node = &root;
  std::string_view rest(pointer);
  rest.remove_prefix(1);
  while (node != nullptr) {
    size_t slash = rest.find('/');
    node = Step(*node, UnescapeToken(rest.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return node;
}

}  // namespace

const dom::Node* ResolveLocalRef(const dom::Node& root, std::string_view ref) { return Resolve(root, ref); }
const json::Value* ResolveLocalRef(const json::Value& root, std::string_view ref) { return Resolve(root, ref); }

}  // namespace ostrel::openapi
