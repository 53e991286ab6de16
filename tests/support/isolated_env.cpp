#include "support/isolated_env.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

class IsolatedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    env_ = std::make_unique<ScopedEnv>();
    env_->IsolateGit(home_->path())
        .Set("TRELK_CACHE_DIR", home_->Join("cache"))
        .Set("GIT_CEILING_DIRECTORIES", "/tmp")
        .Unset("CLAUDE_SESSION_ID");
  }
  void TearDown() override {
    env_.reset();
    home_.reset();
  }
  std::unique_ptr<TempDir> home_;
  std::unique_ptr<ScopedEnv> env_;
};

IsolatedEnvironment* registered = nullptr;

}  // namespace

bool RegisterIsolatedEnvironment() {
  if (!registered) {
    registered = static_cast<IsolatedEnvironment*>(::testing::AddGlobalTestEnvironment(new IsolatedEnvironment));
  }
  return true;
}

const std::string& IsolatedHome() { return registered->home_->path(); }

}  // namespace ostrel::test
