#include "support/conformance_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ostrel::test {
namespace {

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// GTEST_SKIP returns from the function it is written in, so it gets one of
// its own.
void Skip(const std::string& message) { GTEST_SKIP() << message; }

}  // namespace

std::filesystem::path ConformanceDir(std::string_view relative) {
  return (std::filesystem::absolute(OSTREL_CONFORMANCE_DIR) / relative).lexically_normal();
}

bool SuitePresent(std::string_view suite, const std::filesystem::path& probe) {
  std::error_code ec;
  if (std::filesystem::exists(probe, ec)) return true;
  const std::string where = std::filesystem::absolute(probe).lexically_normal().string();
  if (RunningUnderCi()) {
    ADD_FAILURE() << std::string(suite) << " not found: expected at " << where << " (CI=true requires it)";
  } else {
    Skip(std::string(suite) + " not found: expected at " + where);
  }
  return false;
}

}  // namespace ostrel::test
