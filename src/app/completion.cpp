#include "app/completion.h"

#include <iostream>
#include <sstream>

#include "app/entry.h"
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
  engine::Wrapper wrap = RefusingWrapper();
  policy::ProviderRegistry providers = ProgramProviders();
  // Never used: pairs that would fetch are skipped before mountSpec.
  http::Client noFetch;
  std::ostringstream notes;
  for (const EmbeddedPair& pair : pairs) {
    if (SpecNeedsFetch(pair.description, pair.override_var, env)) continue;
    // No request goes out, so the response limit is left at its default.
    if (!mountSpec(root, wrap, providers, pair, noFetch, 0, notes, env)) return;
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
