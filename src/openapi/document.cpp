#include "openapi/document.h"

#include <algorithm>

namespace ostrel::openapi {

namespace {
template <class Pairs>
auto FindByKey(const Pairs& pairs, std::string_view key) -> decltype(&pairs.front().second) {
  auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  return it != pairs.end() && it->first == key ? &it->second : nullptr;
}
}  // namespace

const SchemaRef* Schema::Property(std::string_view name) const { return FindByKey(properties, name); }

bool IsSecretSchema(const Schema& schema) { return schema.write_only || schema.format == "password"; }

std::string_view SchemaType(const Schema& schema) {
  for (const auto& type : schema.types) {
    if (type != "null") return type;
  }
  return {};
}

const MediaType* FindMediaType(const Content& content, std::string_view key) { return FindByKey(content, key); }

}  // namespace ostrel::openapi
