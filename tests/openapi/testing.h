// Helpers shared by the description and resolution tests: the two embedded
// descriptions, and small documents built from a list of operations.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "openapi/spec.h"

namespace ostrel::openapi::testing {

// Paths are relative to the source tree, so the result does not depend on the directory the tests
// run in. A failed read is recorded as a non-fatal test failure and gives an empty string.
inline std::string ReadSourceFile(const std::string& relative) {
  auto text = ReadFile(std::string(OSTREL_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(text) << text.error().Text();
  return text.value_or("");
}

inline std::string ForgeBytes() { return ReadSourceFile("src/app/surfaces/forgejo.swagger.v1.json"); }
inline std::string SignozBytes() { return ReadSourceFile("src/app/surfaces/signoz.openapi.json"); }

// On a parse error the test is marked as failed and an empty spec is returned, so the caller keeps
// running.
inline spec MustParse(const std::string& raw) {
  auto s = parseSwagger(raw);
  if (!s) {
    ADD_FAILURE() << s.error().Text();
    return {};
  }
  return std::move(*s);
}

// Parsed on the first call and shared from then on, so references into it stay valid between
// tests.
inline const spec& Forge() {
  static const spec s = MustParse(ForgeBytes());
  return s;
}
inline const spec& Signoz() {
  static const spec s = MustParse(SignozBytes());
  return s;
}

struct OpLine {
  std::string path;
  std::string method;       // lower case
  std::string operationID;  // empty: the operation has none
};

// An OpenAPI 3.0 document holding just these operations.
inline std::string DocWithOps(std::initializer_list<OpLine> ops) {
  // Operations on the same path must be adjacent, since a change of path closes the group: "/a",
  // "/b", "/a" would write the key "/a" twice. Strings go in unescaped.
  std::string paths;
  std::string current;
  std::string methods;
  auto flush = [&] {
    // An empty current means no group is open yet. The first flush therefore does nothing, and an
    // empty list gives "paths":{}.
    if (current.empty()) return;
    if (!paths.empty()) paths += ",";
    paths += "\"" + current + "\":{" + methods + "}";
  };
  for (const auto& op : ops) {
    if (op.path != current) {
      flush();
      current = op.path;
      methods.clear();
    }
    if (!methods.empty()) methods += ",";
    methods += "\"" + op.method + "\":{" +
               (op.operationID.empty() ? "" : "\"operationId\":\"" + op.operationID + "\",") +
               "\"responses\":{}}";
  }
  // The loop flushes only when the path changes, so the last group is still pending here.
  flush();
  return R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},"paths":{)" + paths + "}}";
}

inline spec SpecWithOps(std::initializer_list<OpLine> ops) { return MustParse(DocWithOps(ops)); }

}  // namespace ostrel::openapi::testing
