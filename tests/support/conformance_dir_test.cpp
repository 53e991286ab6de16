#include "support/conformance_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

TEST(ConformanceDir, IsAbsoluteUnderTheConfiguredDirectory) {
  auto dir = ConformanceDir("jmespath/community/tests");
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_EQ(dir, dir.lexically_normal());
  EXPECT_TRUE(dir.string().ends_with("/jmespath/community/tests")) << dir;
}

TEST(SuitePresent, PresentSuiteRuns) {
  TempDir dir;
  ScopedEnv env;
  env.Set("CI", "true");
  EXPECT_TRUE(SuitePresent("demo suite", dir.path()));
}

// Under CI a lost checkout is a failure that says where the suite belongs.
TEST(SuitePresent, MissingSuiteFailsUnderCi) {
  ScopedEnv env;
  env.Set("CI", "true");
  EXPECT_NONFATAL_FAILURE((void)SuitePresent("demo suite", "/nonexistent/../nonexistent/suite"),
                          "demo suite not found: expected at /nonexistent/suite (CI=true requires it)");
}

}  // namespace
}  // namespace ostrel::test
