// Reading text members of the small JSON documents AWS services and helpers
// return. Internal to this folder: only its .cpp files include it, so the
// JSON library stays out of every public header.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ostrel::aws {

// The member's text; empty when `doc` is no object, the member is missing
// or not a string.
inline std::string TextMember(const nlohmann::json& doc, const char* key) {
  if (!doc.is_object()) return {};
  auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace ostrel::aws
