// Runs the JMESPath compliance suites: the original one and the Community
// Edition one (its top-level files and jep-12/, not legacy/, whose lenient
// backtick literals jep-12/ forbids). Where the two disagree, the Community
// suite holds and the original case is skipped with its reason below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "jmespath/jmespath.h"
#include "json/encode.h"
#include "json/parse.h"
#include "support/conformance_dir.h"

namespace ostrel::jmespath {
namespace {

namespace fs = std::filesystem;

struct Skip {
  std::string file;
  std::string expression;
  std::string reason;
};

// Original cases that the Community Edition answers differently.
const std::vector<Skip> kSkippedOriginal = {
    {"literal.json", R"('\\')",
     "a raw string unescapes \\\\ to one backslash in the Community Edition (its literal.json expects \"\\\")"},
};

struct Tally {
  int passed = 0;
  int skipped = 0;
  std::vector<std::string> failures;

  int cases() const { return passed + skipped + static_cast<int>(failures.size()); }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string Show(const json::Value& value) {
  auto text = json::Encode(value);
  return text ? *text : "<unencodable>";
}

std::optional<ErrorKind> ParseKind(std::string_view name) {
  for (ErrorKind kind : {ErrorKind::Syntax, ErrorKind::InvalidType, ErrorKind::InvalidArity, ErrorKind::UnknownFunction,
                         ErrorKind::InvalidValue, ErrorKind::UndefinedVariable}) {
    if (KindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// Empty when the case passes, else what went wrong.
std::string RunCase(const json::Value& given, const json::Value& c) {
  const std::string& expression = c.Find("expression")->as_string();
  auto result = Search(expression, given);
  if (const json::Value* error = c.Find("error")) {
    auto want = ParseKind(error->as_string());
    if (!want) return "unknown error kind " + error->as_string();
    if (result) return "want " + error->as_string() + " error, got " + Show(*result);
    auto got = KindOf(result.error());
    if (got != want) return "want " + error->as_string() + " error, got: " + result.error().Text();
    return "";
  }
  if (!result) return "unexpected error: " + result.error().Text();
  if (const json::Value* want = c.Find("result")) {
    if (!(*result == *want)) return "want " + Show(*want) + ", got " + Show(*result);
  }
  return "";  // a bench case without a result only has to run
}

void RunFile(const fs::path& path, const std::vector<Skip>& skips, Tally& tally) {
  auto suites = json::Parse(ReadFile(path));
  ASSERT_TRUE(suites.has_value()) << path << ": " << suites.error().Text();
  const std::string file = path.filename().string();
  for (const json::Value& suite : suites->as_array()) {
    const json::Value& given = *suite.Find("given");
    for (const json::Value& c : suite.Find("cases")->as_array()) {
      const std::string& expression = c.Find("expression")->as_string();
      bool skip = std::any_of(skips.begin(), skips.end(),
                              [&](const Skip& s) { return s.file == file && s.expression == expression; });
      if (skip) {
        ++tally.skipped;
        continue;
      }
      std::string failure = RunCase(given, c);
      if (failure.empty()) {
        ++tally.passed;
      } else {
        tally.failures.push_back(file + ": " + expression + ": " + failure);
      }
    }
  }
}

std::vector<fs::path> JsonFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Report(std::string_view name, const Tally& tally) {
  std::cout << name << ": " << tally.passed << " passed, " << tally.failures.size() << " failed, " << tally.skipped
            << " skipped\n";
  for (const auto& failure : tally.failures) ADD_FAILURE() << failure;
}

TEST(JmespathCompliance, OriginalSuite) {
  const fs::path dir = test::ConformanceDir("jmespath/original/tests");
  if (!test::SuitePresent("JMESPath compliance suite", dir)) return;
  Tally tally;
  for (const auto& file : JsonFiles(dir)) RunFile(file, kSkippedOriginal, tally);
  for (const auto& skip : kSkippedOriginal) std::cout << "skipped " << skip.file << " " << skip.expression << ": " << skip.reason << "\n";
  Report("original", tally);
  EXPECT_EQ(tally.skipped, static_cast<int>(kSkippedOriginal.size())) << "a skip entry no longer matches a case";
  // A partial checkout would otherwise pass on the cases it still has.
  EXPECT_EQ(tally.cases(), 908);
}

TEST(JmespathCompliance, CommunitySuite) {
  const fs::path dir = test::ConformanceDir("jmespath/community/tests");
  if (!test::SuitePresent("JMESPath Community Edition suite", dir)) return;
  Tally tally;
  for (const auto& file : JsonFiles(dir)) RunFile(file, {}, tally);
  for (const auto& file : JsonFiles(dir / "jep-12")) RunFile(file, {}, tally);
  Report("community", tally);
  EXPECT_EQ(tally.cases(), 1061);
}

}  // namespace
}  // namespace ostrel::jmespath
