#include "app/entry.h"

#include <unistd.h>

#include <iostream>

#include "app/completion.h"
#include "app/mcp_command.h"
#include "app/providers.h"
#include "app/response_limit.h"
#include "app/root.h"
#include "app/spec_source.h"
#include "app/standard_output.h"
#include "cli/dispatch.h"
#include "engine/mount.h"
#include "guard/audit_writer.h"
#include "guard/exit_status.h"
#include "guard/verb.h"
#include "local/repo_slug.h"
#include "policy/parse.h"

namespace ostrel::app {

namespace {

// The end of a run: one line on stderr for a failure, and the exit status.
int Finish(const Status& result) {
  if (!result) std::cerr << guard::FailureLine(result.error());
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

}  // namespace

Status mountSpec(cli::Command& root, const engine::Wrapper& wrap, const policy::ProviderRegistry& providers,
                 const EmbeddedPair& pair, const http::Client& fetchClient, uint64_t maxResponseBytes,
                 std::ostream& notes) {
  auto file = policy::Parse(pair.policy);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  auto description = resolveSpec(pair.description, pair.fallbackURL, pair.overrideVar, fetchClient, notes);
  if (!description) return FailPrefix("resolve spec: ", description.error());
  engine::Config config;
  config.Trelkfile = &*file;
  config.Spec = std::move(*description);
  config.Wrap = wrap;
  config.Providers = providers;
  config.MaxResponseBytes = maxResponseBytes;
  return engine::Mount(&root, std::move(config));
}

int Run(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs, std::string_view version,
        const Context& ctx) {
  StandardOutput out(std::cout, STDOUT_FILENO);
  // Runs on every Tab: before git starts and without the audit log.
  if (isCompletionRequest(argv)) {
    int status = runCompletion(argv, pairs, version);
    return status == guard::kExitSuccess ? Finish(out.Flush()) : status;
  }
  guard::SetProcessArgs(argv);
  // git names the audit log; it answers while the surfaces are built.
  local::StartRepoAuditSlug();
  cli::Command root = programRoot(version);
  enableMcp(root, version);

  // Leaves look the writer up when they run, so they can be built before it
  // is open.
  guard::Writer* audit = nullptr;
  engine::Wrapper wrap = [&audit, &out](guard::VerbSpec spec) {
    spec.action = WritingOutput(std::move(spec.action), out);
    return guard::Wrap(audit, std::move(spec));
  };
  policy::ProviderRegistry providers = programProviders();
  // Taken before anything is mounted, since every client is built then; a
  // malformed value stops start-up like a pair that fails to mount.
  auto responseLimit = maxResponseBytes();
  http::ClientOptions fetchOptions;
  fetchOptions.timeout = std::chrono::seconds(30);
  if (responseLimit) fetchOptions.max_response_bytes = *responseLimit;
  http::Client fetchClient(fetchOptions);

  // A pair whose policy and description are both embedded mounts from memory
  // alone, so such pairs are built while git runs. The audit preflight still
  // comes first in everything a caller can see: no file is read and nothing
  // fetched before it, and a failure among those pairs is reported after it.
  size_t next = 0;
  Status mounted;
  if (!responseLimit) mounted = std::unexpected(responseLimit.error());
  for (; mounted && next < pairs.size() && specIsEmbedded(pairs[next].description, pairs[next].overrideVar);
       ++next) {
    mounted = mountSpec(root, wrap, providers, pairs[next], fetchClient, fetchOptions.max_response_bytes, std::cerr);
    if (!mounted) break;
  }

  auto writer = guard::OpenProcessAuditWriter();
  if (!writer) {
    std::cerr << guard::FatalLine(writer.error());
    return guard::kExitAuditSetup;
  }
  audit = writer->get();
  for (; mounted && next < pairs.size(); ++next) {
    mounted = mountSpec(root, wrap, providers, pairs[next], fetchClient, fetchOptions.max_response_bytes, std::cerr);
  }
  if (!mounted) return Finish(mounted);
  Status result = cli::Dispatch(root, argv, ctx, std::cout, std::cerr);
  return Finish(WithOutput(std::move(result), out));
}

}  // namespace ostrel::app
