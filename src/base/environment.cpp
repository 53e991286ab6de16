#include "base/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ostrel {
namespace {

class ProcessEnvironmentImpl final : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override {
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
    return std::nullopt;
  }
};

}  // namespace

const Environment& ProcessEnvironment() {
  static const ProcessEnvironmentImpl env;
  return env;
}

std::optional<std::string> NonEmpty(const Environment& env, std::string_view name) {
  auto value = env.Get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::string HomeDirectory(const Environment& env) {
  if (auto home = NonEmpty(env, "HOME")) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

}  // namespace ostrel
