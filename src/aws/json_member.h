// Reading text members of the small JSON documents AWS services and helpers
// return, where a missing member and one of another kind mean the same.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::aws {

// The member's text; empty when `doc` is no object, the member is missing
// or not a string.
inline std::string TextMember(const json::Value& doc, std::string_view key) {
  const json::Value* member = doc.Find(key);
  return member != nullptr && member->is_string() ? member->as_string() : std::string();
}

}  // namespace ostrel::aws
