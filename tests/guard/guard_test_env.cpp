#include "guard_test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::guard::testenv {
namespace {

class GuardEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<test::TempDir>();
    env_ = std::make_unique<test::ScopedEnv>();
    env_->IsolateGit(home_->path())
        .Set("TRELK_CACHE_DIR", home_->Join("cache"))
        .Set("GIT_CEILING_DIRECTORIES", "/tmp")
        .Unset("CLAUDE_SESSION_ID");
  }
  void TearDown() override {
    env_.reset();
    home_.reset();
  }
  std::unique_ptr<test::TempDir> home_;
  std::unique_ptr<test::ScopedEnv> env_;
};

GuardEnvironment* const kEnvironment =
    static_cast<GuardEnvironment*>(::testing::AddGlobalTestEnvironment(new GuardEnvironment));

}  // namespace

const std::string& Home() { return kEnvironment->home_->path(); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Keys(const std::string& line) {
  std::vector<std::string> keys;
  auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
  if (!parsed.is_object()) return keys;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace ostrel::guard::testenv
