#include "app/completion.h"

#include <iostream>
#include <sstream>

#include "app/pair_mount.h"
#include "app/providers.h"
#include "app/root.h"
#include "app/spec_source.h"
#include "cli/complete.h"
#include "guard/exit_status.h"

namespace ostrel::app {

namespace {

// Completion only reads the tree; should anything ever run a verb of it,
// the verb refuses rather than run without its audit line.
engine::Wrapper RefusingWrapper() {
  return [](guard::VerbSpec) -> guard::VerbAction {
    return [](const Context&) -> Status { return Fail("completion runs no verb"); };
  };
}

void MountAtHand(cli::Command& root, const std::vector<EmbeddedPair>& pairs, const Environment& env) {
  // Never used: pairs that would fetch are skipped. No request goes out, so
  // the response limit is left at its default.
  http::Client noFetch;
  std::ostringstream notes;
  PairMounting how{RefusingWrapper(), ProgramProviders(), &noFetch, &notes, 0, &env};
  for (const EmbeddedPair& pair : pairs) {
    if (SpecNeedsFetch(pair.description, pair.override_var, env)) continue;
    if (!MountPair(root, how, pair)) return;
  }
}

}  // namespace

bool IsCompletionRequest(const std::vector<std::string>& argv) {
  return argv.size() >= 2 && argv[1] == cli::kCompleteCommand;
}

int RunCompletion(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs,
                  std::string_view version, const Environment& env) {
  cli::Command root = ProgramRoot(version);
  MountAtHand(root, pairs, env);
  std::vector<std::string> words(argv.begin() + 2, argv.end());
  std::cout << cli::FormatCompletion(cli::Complete(root, words));
  std::cout.flush();
  return guard::kExitSuccess;
}

}  // namespace ostrel::app
