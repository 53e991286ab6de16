// Scaffolding for the AWS tests: a private temporary directory and an
// injected environment, so no test reads the machine's HOME or ~/.aws.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "aws/options.h"
#include "support/temp_dir.h"

namespace ostrel::aws::testing {

// The shared temporary directory, with the path forms these tests use.
class TempDir : public ostrel::test::TempDir {
 public:
  std::string operator/(const std::string& name) const { return Join(name); }

  std::string Write(const std::string& name, const std::string& text, bool executable = false) const {
    WriteFile(name, text);
    if (executable) chmod(Join(name).c_str(), 0700);
    return Join(name);
  }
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
