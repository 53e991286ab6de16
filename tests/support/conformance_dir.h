// Where the third-party conformance suites are, and what a test does when one
// is not there: a developer without the checkout gets a skip that says where
// the suite was looked for; a CI run (CI=true) fails, so a lost checkout
// cannot pass as green.
#pragma once

#include <filesystem>
#include <string_view>

namespace ostrel::test {

// The absolute path of `relative` under the configured conformance
// directory (the OSTREL_CONFORMANCE_DIR cache variable).
std::filesystem::path ConformanceDir(std::string_view relative);

// True when `probe` exists. Otherwise skips the running test, or fails it
// when CI is "true", naming `suite` and the absolute path of `probe`; the
// caller returns on false.
[[nodiscard]] bool SuitePresent(std::string_view suite, const std::filesystem::path& probe);

}  // namespace ostrel::test
