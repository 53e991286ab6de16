#include "kdl/parser.h"

#include "kdl/grammar.h"

namespace ostrel::kdl {

Result<Document> ParseV2(std::string_view bytes, std::string_view source) {
  return ParseDocument(bytes, source, Dialect::V2);
}

Result<Document> ParseV1(std::string_view bytes, std::string_view source) {
  return ParseDocument(bytes, source, Dialect::V1);
}

Result<Document> Parse(std::string_view bytes, std::string_view source) {
  auto v2 = ParseV2(bytes, source);
  if (v2) return v2;
  if (auto v1 = ParseV1(bytes, source)) return v1;
  return v2;
}

}  // namespace ostrel::kdl
