// The program entry with pairs of its own: the order in which start-up
// reports what goes wrong.
#include "app/entry.h"

#include <gmock/gmock.h>

#include <iostream>
#include <sstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::app {
namespace {

using ::testing::StartsWith;

struct Outcome {
  int status;
  std::string err;
};

Outcome RunCapturing(const std::vector<EmbeddedPair>& pairs) {
  std::ostringstream err;
  std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
  int status = Run({"ostrel-kdl-write", "--version"}, pairs, "v0.0.0-test");
  std::cerr.rdbuf(saved);
  return {status, err.str()};
}

// An embedded pair is built before the audit preflight, while git runs; its
// failure must still come second.
TEST(Entry, AuditFailureIsReportedBeforeAnEmbeddedPairFails) {
  test::TempDir home;
  home.WriteFile("plain", "x");
  test::ScopedEnv env;
  env.Unset("OSTREL_ENTRY_TEST_SPEC");
  const EmbeddedPair broken{"wrap ostrel-kdl-write ops shop {", R"({"openapi":"3.0.3","paths":{}})", "",
                            "OSTREL_ENTRY_TEST_SPEC"};

  env.Set("HOME", home.Join("plain"));
  Outcome blocked = RunCapturing({broken});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_THAT(blocked.err, StartsWith("ostrel-kdl-write: fatal: audit: mkdir "));
  EXPECT_EQ(blocked.err.find("trelkfile"), std::string::npos) << blocked.err;

  env.Set("HOME", home.path());
  Outcome failed = RunCapturing({broken});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, StartsWith("ostrel-kdl-write: parse trelkfile: "));
}

}  // namespace
}  // namespace ostrel::app
