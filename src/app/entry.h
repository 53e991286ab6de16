// The program entry: the audit writer, the verb wrapper, the providers and
// every embedded pair mounted under the root, then one command line run.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded_pairs.h"
#include "app/program_name.h"
#include "base/context.h"
#include "base/environment.h"
#include "base/error.h"
#include "cli/command.h"
#include "engine/runtime.h"
#include "http/client.h"
#include "policy/value_source.h"

namespace ostrel::app {

// Runs the program: returns the process exit status. Verbs run under `ctx`
// (the program entry's is cancelled by SIGINT and SIGTERM) and read their
// variables from `env`. What the run prints on
// standard output goes through a buffer of its own: a write that fails there
// fails the verb that printed (on its audit line too) and the run.
//
// The mounted tree is most of what a run allocates. A caller whose process
// ends with the run (`TreeAtEnd::LeaveToExit`) lets the exit reclaim it at
// once instead of freeing it piece by piece; the tree stays reachable, so it
// counts as no leak.
enum class TreeAtEnd { Free, LeaveToExit };
int Run(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs, std::string_view version,
        const Context& ctx = Context::Background(), const Environment& env = ProcessEnvironment(),
        TreeAtEnd tree_at_end = TreeAtEnd::Free);

}  // namespace ostrel::app
