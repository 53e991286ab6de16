// Runs the e2e build of the program in a private home against a local server,
// and reads back what it left in the audit log.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace ostrel::e2e {

// Credentials the fixture policies read; tests assert they never leak.
inline constexpr const char* kShopKey = "shop-secret-1";
inline constexpr const char* kBearToken = "bear-secret-2";
inline constexpr const char* kQueryKey = "qp-secret-3";

using test::Reply;

std::string Fixture(const std::string& name);

class E2E : public ::testing::Test {
 protected:
  // The child's environment: an isolated home, the fixture credentials, the
  // server as every surface's base URL, and the description of the pair that
  // carries none.
  std::map<std::string, std::string> Env() const;

  // Runs the program with `args` (program name excluded) and `env`.
  test::ProcessResult RunWith(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const;
  test::ProcessResult Run(const std::vector<std::string>& args) const { return RunWith(args, Env()); }

  // The audit log of runs outside any repository.
  std::string AuditPath() const;
  std::vector<std::string> AuditLines() const;
  // The only line written so far, decoded; fails the test when there is not
  // exactly one or it is not a JSON object.
  json::Value SingleAuditRecord() const;

  test::TempDir home_;
  test::TestServer server_;
};

// Runs `program` with `args` and exactly `env` (another program of the build,
// such as loomwright).
test::ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env);

// Decodes a JSON text; fails the test (and returns null) when it is not JSON.
json::Value MustParse(const std::string& text);

// The text member `key` of an audit record, or "<absent>".
std::string Str(const json::Value& record, const char* key);
// The number member `key` of an audit record, or -1.
double Num(const json::Value& record, const char* key);

// Splits text at newlines, dropping a trailing empty piece.
std::vector<std::string> Lines(const std::string& text);

// "name=value" pieces of a raw query, in order.
std::vector<std::string> QueryPieces(const std::string& raw);

}  // namespace ostrel::e2e
