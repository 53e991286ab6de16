// Mounting one pair of (policy file, API description) under the program's
// root.
//
// Most runs reach one surface or none (--version, the root's help), so a pair
// the build has checked is not built at start: its surface hangs under the
// root unbuilt and is built from the embedded bytes when a command line first
// reaches it. The build ran that same building on those same bytes
// (ostrel-check-pairs) and embedded the pair's path only when it succeeded,
// so leaving the pair unbuilt hides no fault that start-up would report. A
// pair whose description comes from an override file or a fetch is mounted
// at start in full, and reports its faults there.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/embedded_pairs.h"
#include "base/environment.h"
#include "base/error.h"
#include "cli/command.h"
#include "engine/runtime.h"
#include "guard/audit_writer.h"
#include "http/client.h"
#include "policy/value_source.h"

namespace ostrel::app {

// What every pair of one run is mounted with; mountSpec and MountPair need
// every pointer set. `env` names override files and is what the pairs' value
// sources read; it must outlive the root.
struct PairMounting {
  engine::Wrapper wrap;
  policy::ProviderRegistry providers;
  const http::Client* fetch_client = nullptr;  // fetches a description that is neither embedded nor overridden
  std::ostream* notes = nullptr;               // where the fetch is announced
  uint64_t max_response_bytes = 0;             // each pair's client keeps bodies up to this; 0: the default
  const Environment* env = nullptr;
  // Where a fetch is recorded, as a request of the command line `argv`;
  // none: the fetch leaves no line.
  guard::Writer* audit = nullptr;
  std::vector<std::string> argv;
};

// Parses the policy, resolves the description and mounts the pair.
Status mountSpec(cli::Command& root, const PairMounting& how, const EmbeddedPair& pair);

// The surface's subtree built from the embedded bytes: what a deferred pair
// becomes, and what the build checks (with every deferred part of it built:
// cli::BuildDeferred). Its resource groups and `describe` are deferred in
// turn (engine::Config::defer_groups), so a run resolves only the grants of
// the group it enters. Building reads nothing from the environment (value
// sources read it when a verb runs); hanging the subtree at the policy's
// `wrap` path is left to the caller.
Result<cli::Command> BuildEmbeddedSurface(const PairMounting& how, const EmbeddedPair& pair);

// The words of the pair's checked path when it is mounted unbuilt in this
// run: the build checked it and no override variable replaces its
// description. Empty otherwise.
std::vector<std::string> DeferredPath(const EmbeddedPair& pair, const Environment& env);

// mountSpec, or for a pair with a DeferredPath, the unbuilt surface.
Status MountPair(cli::Command& root, const PairMounting& how, const EmbeddedPair& pair);

}  // namespace ostrel::app
