#include "app/pair_mount.h"

#include "app/spec_source.h"
#include "engine/mount.h"
#include "policy/parse.h"

namespace ostrel::app {

namespace {

engine::Config ConfigFor(const PairMounting& how, const policy::Trelkfile& file, ResolvedSpec spec) {
  engine::Config config;
  config.Trelkfile = &file;
  config.Spec = std::move(spec.bytes);
  config.PreparedSpec = std::move(spec.prepared);
  config.Wrap = how.wrap;
  config.Providers = how.providers;
  config.env = how.env;
  config.max_response_bytes = how.max_response_bytes;
  return config;
}

std::vector<std::string> SplitTabs(std::string_view text) {
  std::vector<std::string> words;
  for (size_t start = 0;;) {
    size_t tab = text.find('\t', start);
    words.emplace_back(text.substr(start, tab - start));
    if (tab == std::string_view::npos) return words;
    start = tab + 1;
  }
}

}  // namespace

Status mountSpec(cli::Command& root, const PairMounting& how, const EmbeddedPair& pair) {
  auto file = policy::Parse(pair.policy);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  FetchAudit audit{how.audit, how.argv, FetchVerbName(file->Group)};
  auto description = ResolvePreparedSpec(pair.description, pair.description_index, pair.fallback_url,
                                         pair.override_var, *how.fetch_client, *how.notes, *how.env, audit);
  if (!description) return FailPrefix("resolve spec: ", description.error());
  return engine::Mount(&root, ConfigFor(how, *file, std::move(*description)));
}

Result<cli::Command> BuildEmbeddedSurface(const PairMounting& how, const EmbeddedPair& pair) {
  auto file = policy::Parse(pair.policy);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  // The build prepared the embedded bytes (when it could): they are read in
  // place, only as far as the surface uses them.
  engine::Config config = ConfigFor(how, *file, {});
  if (pair.description_index.empty()) {
    config.Spec = std::string(pair.description);
  } else {
    config.PreparedSpec = openapi::PreparedInMemory(pair.description, pair.description_index);
  }
  config.defer_groups = true;
  return engine::Build(std::move(config));
}

std::vector<std::string> DeferredPath(const EmbeddedPair& pair, const Environment& env) {
  if (pair.checked_path.empty() || pair.description.empty()) return {};
  if (NonEmpty(env, pair.override_var)) return {};  // an override file replaces the checked bytes
  return SplitTabs(pair.checked_path);
}

Status MountPair(cli::Command& root, const PairMounting& how, const EmbeddedPair& pair) {
  auto path = DeferredPath(pair, *how.env);
  if (path.empty()) return mountSpec(root, how, pair);
  // The builder runs later, and never fetches or prints a note: it keeps a
  // copy of the settings without the run's fetch client and note stream.
  PairMounting later = how;
  later.fetch_client = nullptr;
  later.notes = nullptr;
  return engine::MountDeferred(&root, path, [later, pair] { return BuildEmbeddedSurface(later, pair); });
}

}  // namespace ostrel::app
