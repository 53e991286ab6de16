/*
 * Wraps the bool-and-out-parameter core in Result values and adds the fallback from KDL 2 to KDL
 * 1.
 */
#include "kdl/parser.h"

#include <string>
#include <utility>

#include "kdl/grammar.h"

namespace ostrel::kdl {
namespace {

Result<Document> ParseWith(std::string_view bytes, std::string_view source, Dialect d) {
  Document doc;
  std::string error;
  if (!ParseInto(bytes, source, d, &doc, &error)) return Fail(std::move(error));
  return doc;
}

}  // namespace

Result<Document> ParseV2(std::string_view bytes, std::string_view source) {
  return ParseWith(bytes, source, Dialect::V2);
}

Result<Document> ParseV1(std::string_view bytes, std::string_view source) {
  return ParseWith(bytes, source, Dialect::V1);
}

Result<Document> Parse(std::string_view bytes, std::string_view source) {
  auto v2 = ParseV2(bytes, source);
  if (v2) return v2;
  // Reached only after KDL 2 failed, so text legal in both dialects reads as KDL 2. This attempt
  // fills a new Document, free of nodes from the first.
  if (auto v1 = ParseV1(bytes, source)) return v1;
  return v2;
}

}  // namespace ostrel::kdl
