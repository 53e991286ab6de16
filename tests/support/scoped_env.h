// Sets or unsets environment variables of the test process for one scope and
// restores the previous values at its end.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& Set(const std::string& name, const std::string& value);
  ScopedEnv& Unset(const std::string& name);

  // HOME set to `home`, git told to read no system or global configuration.
  ScopedEnv& IsolateGit(const std::string& home);

 private:
  void Remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ostrel::test
