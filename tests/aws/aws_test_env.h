// Scaffolding for the AWS tests: a private temporary directory and an
// injected environment, so no test reads the machine's HOME or ~/.aws.
#pragma once

#include <sys/stat.h>

#include <list>
#include <map>
#include <string>

#include "aws/options.h"
#include "base/environment.h"
#include "support/temp_dir.h"

namespace ostrel::aws::testing {

// The shared temporary directory, with the path forms these tests use. It
// also keeps the environments of the options made for it, so they live as
// long as the home they point at.
class TempDir : public ostrel::test::TempDir {
 public:
  std::string operator/(const std::string& name) const { return Join(name); }

  std::string Write(const std::string& name, const std::string& text, bool executable = false) const {
    WriteFile(name, text);
    if (executable) chmod(Join(name).c_str(), 0700);
    return Join(name);
  }

  const Environment& Keep(MapEnvironment env) { return environments_.emplace_back(std::move(env)); }

 private:
  std::list<MapEnvironment> environments_;  // a list: handed-out references stay valid
};

// Options whose environment is exactly `vars` plus HOME pointing at `home`
// and the shared files inside it.
inline Options OptionsWithEnv(TempDir& home, std::map<std::string, std::string> vars) {
  vars.emplace("HOME", home.path());
  vars.emplace("AWS_CONFIG_FILE", home / "aws-config");
  vars.emplace("AWS_SHARED_CREDENTIALS_FILE", home / "aws-credentials");
  Options options;
  options.Env = &home.Keep(MapEnvironment({vars.begin(), vars.end()}));
  return options;
}

}  // namespace ostrel::aws::testing
