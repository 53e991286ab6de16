#include "aws/options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ostrel::aws {

std::optional<std::string> LookupEnv(const Options& options, std::string_view name) {
  std::optional<std::string> value;
  if (options.Getenv) {
    value = options.Getenv(name);
  } else if (const char* raw = std::getenv(std::string(name).c_str())) {
    value = raw;
  }
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::string HomeDir(const Options& options) {
  if (auto home = LookupEnv(options, "HOME")) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string ExpandHome(const Options& options, const std::string& path) {
  if (path == "~") return HomeDir(options);
  if (path.starts_with("~/")) return HomeDir(options) + path.substr(1);
  return path;
}

}  // namespace ostrel::aws
