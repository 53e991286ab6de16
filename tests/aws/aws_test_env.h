// Scaffolding for the AWS tests: a private temporary directory and an
// injected environment, so no test reads the machine's HOME or ~/.aws.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "aws/options.h"

namespace ostrel::aws::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-aws-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& text, bool executable = false) const {
    std::string full = *this / name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    if (executable) chmod(full.c_str(), 0700);
    return full;
  }

 private:
  std::string path_;
};

// Options whose environment is exactly `vars` plus HOME pointing at `home`
// (and PATH, which credential_process needs to find its helpers).
inline Options OptionsWithEnv(const TempDir& home, std::map<std::string, std::string> vars) {
  vars.emplace("HOME", home.path());
  vars.emplace("AWS_CONFIG_FILE", home / "aws-config");
  vars.emplace("AWS_SHARED_CREDENTIALS_FILE", home / "aws-credentials");
  Options options;
  options.Getenv = [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  return options;
}

}  // namespace ostrel::aws::testing
