#include "app/entry.h"

#include <iostream>

#include "app/providers.h"
#include "app/spec_source.h"
#include "cli/dispatch.h"
#include "engine/mount.h"
#include "guard/audit_writer.h"
#include "guard/exit_status.h"
#include "guard/verb.h"
#include "policy/parse.h"

namespace ostrel::app {

Status mountSpec(cli::Command& root, const engine::Wrapper& wrap, const policy::ProviderRegistry& providers,
                 const EmbeddedPair& pair, const http::Client& fetchClient, std::ostream& notes) {
  auto file = policy::Parse(pair.policy);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  auto description = resolveSpec(pair.description, pair.fallbackURL, pair.overrideVar, fetchClient, notes);
  if (!description) return FailPrefix("resolve spec: ", description.error());
  engine::Config config;
  config.Trelkfile = &*file;
  config.Spec = std::move(*description);
  config.Wrap = wrap;
  config.Providers = providers;
  return engine::Mount(&root, config);
}

int Run(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs, std::string_view version) {
  guard::SetProcessArgs(argv);
  cli::Command root{std::string(kRootName), std::string(kRootUsage)};
  root.SetVersion(std::string(version));

  auto writer = guard::OpenProcessAuditWriter();
  if (!writer) {
    std::cerr << guard::FatalLine(writer.error());
    return guard::kExitAuditSetup;
  }
  guard::Writer* audit = writer->get();
  engine::Wrapper wrap = [audit](guard::VerbSpec spec) { return guard::Wrap(audit, std::move(spec)); };
  policy::ProviderRegistry providers = programProviders();

  http::ClientOptions fetchOptions;
  fetchOptions.timeout = std::chrono::seconds(30);
  http::Client fetchClient(fetchOptions);
  for (const auto& pair : pairs) {
    if (auto mounted = mountSpec(root, wrap, providers, pair, fetchClient, std::cerr); !mounted) {
      std::cerr << guard::FailureLine(mounted.error());
      return guard::kExitFailure;
    }
  }
  Status result = cli::Dispatch(root, argv, Context::Background(), std::cout, std::cerr);
  std::cout.flush();
  return cli::ExitStatus(result, kRootName, std::cerr);
}

}  // namespace ostrel::app
