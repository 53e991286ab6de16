// libFuzzer target for the KDL parser. Any bytes must give a document or a
// positioned error, never a crash, a hang or a sanitizer report; a document
// that parses as KDL 2 must print (canonical form) and parse back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kdl/canonical.h"
#include "kdl/grammar.h"

namespace {

using ostrel::kdl::Dialect;
using ostrel::kdl::Document;
using ostrel::kdl::ParseInto;
using ostrel::kdl::testing::PrintCanonical;

void Check(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

bool ParseOne(std::string_view bytes, Dialect d, Document* doc) {
  std::string error;
  bool ok = ParseInto(bytes, "<fuzz>", d, doc, &error);
  if (!ok) Check(error.starts_with("parse error at <fuzz>:"), "error without position", error);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Document v1;
  ParseOne(bytes, Dialect::V1, &v1);
  Document v2;
  if (!ParseOne(bytes, Dialect::V2, &v2)) return 0;
  std::string printed = PrintCanonical(v2, Dialect::V2);
  Document again;
  std::string error;
  Check(ParseInto(printed, "<printed>", Dialect::V2, &again, &error), "printed form does not parse",
        printed + "\n" + error);
  Check(PrintCanonical(again, Dialect::V2) == printed, "printed form changes when parsed again", printed);
  return 0;
}
