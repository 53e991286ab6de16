// Runs the official KDL 2 and KDL 1 test suites: every input with an expected
// output must parse and print to exactly that output; every other input must
// be rejected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kdl/canonical.h"
#include "kdl/parser.h"
#include "support/conformance_dir.h"

namespace ostrel::kdl {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct SuiteResult {
  int valid = 0, valid_passed = 0, invalid = 0, invalid_passed = 0;
};

SuiteResult RunSuite(const fs::path& dir, Dialect d) {
  SuiteResult r;
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(dir / "input"))
    if (e.path().extension() == ".kdl") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    std::string name = input.filename().string();
    std::string bytes = ReadBytes(input);
    fs::path expected_path = dir / "expected_kdl" / name;
    auto doc = d == Dialect::V2 ? ParseV2(bytes) : ParseV1(bytes);
    if (fs::exists(expected_path)) {
      ++r.valid;
      if (!doc) {
        ADD_FAILURE() << name << ": should parse, got: " << doc.error().Text();
        continue;
      }
      std::string got = testing::PrintCanonical(*doc, d);
      std::string want = ReadBytes(expected_path);
      if (got == want) {
        ++r.valid_passed;
      } else {
        ADD_FAILURE() << name << ": printed form differs\n--- want\n" << want << "--- got\n" << got;
      }
    } else {
      ++r.invalid;
      if (doc) {
        ADD_FAILURE() << name << ": should be rejected, printed as:\n" << testing::PrintCanonical(*doc, d);
      } else {
        ++r.invalid_passed;
      }
    }
  }
  return r;
}

void Report(const char* suite, const SuiteResult& r) {
  std::cout << suite << ": " << r.valid_passed << "/" << r.valid << " valid inputs parsed and printed as expected, "
            << r.invalid_passed << "/" << r.invalid << " invalid inputs rejected\n";
}

TEST(KdlConformance, Kdl2Suite) {
  fs::path dir = test::ConformanceDir("kdl");
  if (!test::SuitePresent("KDL 2 suite", dir / "input")) return;
  SuiteResult r = RunSuite(dir, Dialect::V2);
  Report("KDL 2 suite", r);
  EXPECT_EQ(r.valid, 241);
  EXPECT_EQ(r.invalid, 95);
}

TEST(KdlConformance, Kdl1Suite) {
  fs::path dir = test::ConformanceDir("kdl/v1");
  if (!test::SuitePresent("KDL 1 suite", dir / "input")) return;
  SuiteResult r = RunSuite(dir, Dialect::V1);
  Report("KDL 1 suite", r);
  EXPECT_EQ(r.valid, 170);
  EXPECT_EQ(r.invalid, 55);
}

}  // namespace
}  // namespace ostrel::kdl
