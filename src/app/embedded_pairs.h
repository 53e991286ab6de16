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
  // The surface's `wrap` path, program name first, its words separated by
  // tabs, when the build found that the pair mounts from its embedded bytes
  // and that its path overlaps no other pair's; empty otherwise. Such a pair
  // is built only when a command line reaches it (see app/pair_mount.h).
  std::string_view checked_path = {};
  // The index the build prepared from the description's bytes
  // (openapi/prepared.h), so that a run reads only the operations it uses;
  // empty when the bytes do not load, which the program then reports.
  std::string_view description_index = {};
};

const std::vector<EmbeddedPair>& EmbeddedPairs();
std::string_view BuildVersion();

}  // namespace ostrel::app
