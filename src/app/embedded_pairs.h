// The pairs of (policy file, API description) compiled into this program,
// with the build settings that go with them. Generated per build.
#pragma once

#include <string_view>
#include <vector>

namespace ostrel::app {

struct EmbeddedPair {
  std::string_view policy;        // the policy file's bytes
  std::string_view description;   // the API description's bytes; may be empty
  std::string_view fallback_url;   // fetched when there are no description bytes; may be empty
  std::string_view override_var;   // environment variable naming a replacement description file
};

const std::vector<EmbeddedPair>& EmbeddedPairs();
std::string_view BuildVersion();

}  // namespace ostrel::app
