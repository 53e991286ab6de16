#include "app/entry.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <vector>

#include "app/completion.h"
#include "app/dispatcher.h"
#include "app/mcp_command.h"
#include "app/pair_mount.h"
#include "app/providers.h"
#include "app/response_limit.h"
#include "app/root.h"
#include "app/spec_source.h"
#include "app/standard_output.h"
#include "cli/dispatch.h"
#include "guard/audit_writer.h"
#include "guard/exit_status.h"
#include "guard/verb.h"
#include "local/repo_slug.h"

namespace ostrel::app {

namespace {

// The end of a run: one line on stderr for a failure, and the exit status.
int Finish(const Status& result) {
  if (!result) std::cerr << guard::FailureLine(kProgramName, result.error());
  return guard::ExitStatusFor(result);
}

// A run whose output could not be written has failed, whatever it returned.
Status WithOutput(Status result, StandardOutput& out) {
  Status flushed = out.Flush();
  return result && !flushed ? flushed : result;
}

// The outermost verb of a run writes out what it printed before its audit
// line is completed, so that lost output is on record as the verb's failure.
// The requests a composite action sends run inside it, on the same thread,
// and print nothing of their own: a closed output must not fail them (and
// roll back what they did).
guard::VerbAction WritingOutput(guard::VerbAction action, StandardOutput& out) {
  return [action = std::move(action), &out](const Context& ctx) -> Status {
    thread_local int depth = 0;
    struct Nesting {
      Nesting() { ++depth; }
      ~Nesting() { --depth; }
    } nesting;
    Status result = action(ctx);
    return depth > 1 ? result : WithOutput(std::move(result), out);
  };
}

// Owns the program's command tree for one run; declared before everything
// that refers to the tree, so it ends last.
class TreeOwner {
 public:
  TreeOwner(cli::Command root, TreeAtEnd at_end)
      : root_(std::make_unique<cli::Command>(std::move(root))), at_end_(at_end) {}
  TreeOwner(const TreeOwner&) = delete;
  TreeOwner& operator=(const TreeOwner&) = delete;
  ~TreeOwner() {
    if (at_end_ != TreeAtEnd::LeaveToExit) return;
    // Never destroyed: what it holds stays reachable until the exit.
    static auto* left = new std::vector<std::unique_ptr<cli::Command>>();
    left->push_back(std::move(root_));
  }
  cli::Command& root() { return *root_; }

 private:
  std::unique_ptr<cli::Command> root_;
  TreeAtEnd at_end_;
};

// The pairs are mounted in their order, in two phases around the audit
// preflight that share one place in the list: `next` is the first pair not
// mounted yet, and the first failure ends mounting.
struct PairProgress {
  size_t next = 0;
  Status mounted;
};

// Before the preflight, while git runs: the pairs whose description is at
// hand (embedded, or named by its override variable) mount from memory and a
// local file (a pair the build checked only hangs there unbuilt), up to the
// first that would fetch. The preflight still comes first in everything a
// caller can see: nothing is fetched before it (a fetch is a request, and a
// request leaves an audit line), and a failure among these pairs is reported
// after it, as if they had been mounted in its wake.
void MountPairsAtHand(cli::Command& root, const PairMounting& how, const std::vector<EmbeddedPair>& pairs,
                      const Environment& env, PairProgress& progress) {
  for (; progress.mounted && progress.next < pairs.size(); ++progress.next) {
    const EmbeddedPair& pair = pairs[progress.next];
    if (SpecNeedsFetch(pair.description, pair.override_var, env)) return;
    progress.mounted = MountPair(root, how, pair);
  }
}

// After the preflight: the rest, fetches among them, each leaving its audit
// line.
void MountRemainingPairs(cli::Command& root, const PairMounting& how, const std::vector<EmbeddedPair>& pairs,
                         PairProgress& progress) {
  for (; progress.mounted && progress.next < pairs.size(); ++progress.next) {
    progress.mounted = MountPair(root, how, pairs[progress.next]);
  }
}

}  // namespace

int Run(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs, std::string_view version,
        const Context& ctx, const Environment& env, TreeAtEnd tree_at_end) {
  StandardOutput out(std::cout, STDOUT_FILENO);
  // Runs on every Tab: before git starts and without the audit log.
  if (IsCompletionRequest(argv)) {
    int status = RunCompletion(argv, pairs, version, env);
    return status == guard::kExitSuccess ? Finish(out.Flush()) : status;
  }
  // git names the audit log; it answers while the surfaces are built.
  local::StartRepoAuditSlug();
  TreeOwner tree(ProgramRoot(version), tree_at_end);
  cli::Command& root = tree.root();
  Dispatcher dispatcher(root, env);
  EnableMcp(root, dispatcher, version);

  // Leaves look the writer up when they run, so they can be built before it
  // is open; each run is audited with the command line that reached it.
  guard::Writer* audit = nullptr;
  engine::Wrapper wrap = [&audit, &out, &dispatcher](guard::VerbSpec spec) {
    spec.action = WritingOutput(std::move(spec.action), out);
    return guard::Wrap(audit, dispatcher.CommandLine(), std::move(spec));
  };
  // Taken before anything is mounted, since every client is built then; a
  // malformed value stops start-up like a pair that fails to mount.
  auto responseLimit = MaxResponseBytes(env);
  http::ClientOptions fetchOptions;
  fetchOptions.timeout = std::chrono::seconds(30);
  if (responseLimit) fetchOptions.max_response_bytes = *responseLimit;
  http::Client fetchClient(fetchOptions);
  PairMounting how{wrap, ProgramProviders(), &fetchClient, &std::cerr, fetchOptions.max_response_bytes, &env};

  PairProgress progress;
  if (!responseLimit) progress.mounted = std::unexpected(responseLimit.error());
  MountPairsAtHand(root, how, pairs, env, progress);

  // The surface the line enters is built while git runs too; a fault there
  // is reported by the dispatch, after the preflight.
  if (progress.mounted) cli::BuildLine(root, argv);

  auto writer = guard::OpenProcessAuditWriter(env);
  if (!writer) {
    std::cerr << guard::FatalLine(kProgramName, writer.error());
    return guard::kExitAuditSetup;
  }
  audit = writer->get();
  // A fetch is a request of this command line, and leaves its line.
  how.audit = audit;
  how.argv = argv;
  MountRemainingPairs(root, how, pairs, progress);
  if (!progress.mounted) return Finish(progress.mounted);
  Status result = dispatcher.Dispatch(argv, ctx, std::cout, std::cerr);
  return Finish(WithOutput(std::move(result), out));
}

}  // namespace ostrel::app
