/*
 * Builds the child's environment, runs programs as child processes and turns the text they leave
 * behind into values a test can compare. A typical test goes from Run through Env and RunWith to a
 * process result, then through AuditLines or SingleAuditRecord to parsed JSON. The home directory
 * and the server belong to the fixture, so each test starts with its own pair.
 */
#include "e2e_harness.h"

#include <sstream>

#include "json/parse.h"

namespace ostrel::e2e {

std::string Fixture(const std::string& name) { return std::string(OSTREL_E2E_FIXTURES) + "/" + name; }

std::map<std::string, std::string> E2E::Env() const {
  auto env = test::BaseEnv(home_.path());
  // Stops git from searching above the home for a repository. If the temporary directory lay
  // inside one, the audit line would go to another file than AuditPath().
  env["GIT_CEILING_DIRECTORIES"] = home_.path();
  env["TRELK_CACHE_DIR"] = home_.Join("cache");
  env["OSTREL_E2E_BASE_URL"] = server_.url();
  env["SHOP_KEY"] = kShopKey;
  env["BEAR_TOKEN"] = kBearToken;
  env["QP_KEY"] = kQueryKey;
  env["OSTREL_E2E_FETCHED_SPEC"] = Fixture("fetched.json");
  // The child is built with the sanitizers; a leak report must fail the run.
  env["ASAN_OPTIONS"] = "detect_leaks=1:exitcode=99";
  return env;
}

test::ProcessResult E2E::RunWith(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) const {
  test::ProcessOptions options;
  options.argv.push_back(OSTREL_E2E_PROGRAM);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = env;
  options.cwd = home_.path();
  return test::RunProcess(options);
}

std::string E2E::AuditPath() const { return home_.Join(".trelk/audit/_unrooted.jsonl"); }

std::vector<std::string> E2E::AuditLines() const { return Lines(test::ReadFileOrEmpty(AuditPath())); }

json::Value E2E::SingleAuditRecord() const {
  auto lines = AuditLines();
  EXPECT_EQ(lines.size(), 1u) << test::ReadFileOrEmpty(AuditPath());
  // EXPECT does not end the function, so this return keeps lines[0] from being read on an empty
  // vector.
  if (lines.size() != 1) return json::Value();
  json::Value record = MustParse(lines[0]);
  EXPECT_TRUE(record.is_object()) << lines[0];
  return record;
}

test::ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) {
  test::ProcessOptions o;
  o.argv = {program};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = env;
  return test::RunProcess(o);
}

// Uses EXPECT because ASSERT only works in functions returning void; the test therefore goes on
// with a null value.
json::Value MustParse(const std::string& text) {
  auto parsed = json::Parse(text);
  EXPECT_TRUE(parsed.has_value()) << "not JSON: " << text;
  if (!parsed) return json::Value();
  return std::move(*parsed);
}

// A member of another type counts as absent too.
std::string Str(const json::Value& record, const char* key) {
  const json::Value* v = record.Find(key);
  return v && v->is_string() ? v->as_string() : "<absent>";
}

double Num(const json::Value& record, const char* key) {
  const json::Value* v = record.Find(key);
  return v && v->is_number() ? v->as_number() : -1;
}

// "a\n" gives one line, while "a\n\n" gives "a" and an empty one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Pieces stay percent-encoded, as they were sent.
std::vector<std::string> QueryPieces(const std::string& raw) {
  std::vector<std::string> out;
  std::istringstream in(raw);
  for (std::string piece; std::getline(in, piece, '&');) out.push_back(piece);
  return out;
}

}  // namespace ostrel::e2e
