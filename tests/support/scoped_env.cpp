#include "support/scoped_env.h"

#include <cstdlib>

namespace ostrel::test {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::Remember(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::Set(const std::string& name, const std::string& value) {
  Remember(name);
  setenv(name.c_str(), value.c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::Unset(const std::string& name) {
  Remember(name);
  unsetenv(name.c_str());
  return *this;
}

ScopedEnv& ScopedEnv::IsolateGit(const std::string& home) {
  return Set("HOME", home)
      .Set("GIT_CONFIG_NOSYSTEM", "1")
      .Set("GIT_CONFIG_GLOBAL", "/dev/null")
      .Set("GIT_AUTHOR_NAME", "test")
      .Set("GIT_AUTHOR_EMAIL", "test@example.invalid")
      .Set("GIT_COMMITTER_NAME", "test")
      .Set("GIT_COMMITTER_EMAIL", "test@example.invalid")
      .Unset("GIT_DIR")
      .Unset("GIT_WORK_TREE")
      .Unset("GIT_CEILING_DIRECTORIES");
}

}  // namespace ostrel::test
