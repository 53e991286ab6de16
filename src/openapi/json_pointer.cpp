/*
 * Follows a reference beginning with "#" to a node of a parsed document. LocalRefTokens turns the
 * text into decoded tokens, and Walk takes them one by one through Step, over a dom tree or a
 * json::Value alike. When either stage fails, ResolveLocalRef gives nullptr.
 */
#include "openapi/json_pointer.h"

#include <charconv>
#include <string>

#include "base/hex.h"

namespace ostrel::openapi {

namespace {

// One pass from left to right, so what an escape yields is not unescaped again: "~01" gives "~1",
// not "/". A "~" before anything else stays as written.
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
  // The number must fill the whole token: "2x" leaves text over, and a sign or an overflow sets
  // ec.
  if (ec != std::errc() || end != token.data() + token.size()) return nullptr;
  if (token.size() > 1 && token[0] == '0') return nullptr;
  const auto& items = Items(node);
  return index < items.size() ? &items[index] : nullptr;
}

template <class Node>
const Node* Walk(const Node& root, std::span<const std::string> tokens) {
  const Node* node = &root;
  for (const auto& token : tokens) {
    if (node == nullptr) break;
    node = Step(*node, token);
  }
  return node;
}

template <class Node>
const Node* Resolve(const Node& root, std::string_view ref) {
  auto tokens = LocalRefTokens(ref);
  return tokens ? Walk(root, *tokens) : nullptr;
}

}  // namespace

std::optional<std::vector<std::string>> LocalRefTokens(std::string_view ref) {
  if (ref.empty() || ref[0] != '#') return std::nullopt;
  // Decoded before the split, so "%2F" separates tokens as "/" does, while "~1" stays inside its
  // token until UnescapeToken.
  std::string pointer = PercentDecodeLenient(ref.substr(1));
  std::vector<std::string> tokens;
  // "#" alone gives no tokens and so names the root; "#/" gives one empty token, the key "".
  if (pointer.empty()) return tokens;
  if (pointer[0] != '/') return std::nullopt;
  std::string_view rest(pointer);
  rest.remove_prefix(1);
  for (;;) {
    size_t slash = rest.find('/');
    tokens.push_back(UnescapeToken(rest.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return tokens;
}

const dom::Node* ResolveTokens(const dom::Node& node, std::span<const std::string> tokens) { return Walk(node, tokens); }

const dom::Node* ResolveLocalRef(const dom::Node& root, std::string_view ref) { return Resolve(root, ref); }
const json::Value* ResolveLocalRef(const json::Value& root, std::string_view ref) { return Resolve(root, ref); }

}  // namespace ostrel::openapi
