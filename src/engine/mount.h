// Mounting one policy file: its API description is loaded, every grant is
// resolved to an operation, and a command subtree with a group per resource
// and a leaf per verb is hung under the root. All or nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "engine/descriptor.h"
#include "engine/runtime.h"
#include "engine/surface.h"
#include "http/client.h"
#include "openapi/prepared.h"
#include "openapi/spec.h"
#include "policy/trelkfile.h"
#include "policy/value_source.h"

namespace ostrel::engine {

inline constexpr std::chrono::seconds defaultHTTPTimeout{30};

struct Config {
  const policy::Trelkfile* Trelkfile = nullptr;
  std::string Spec;                      // the API description's bytes
  // In place of Spec: a description with the index prepared from it
  // (openapi/prepared.h), so that loading reads only the operations used.
  std::optional<openapi::PreparedDescription> PreparedSpec;
  Wrapper Wrap;                          // optional: identity
  policy::ProviderRegistry Providers;    // merged with the built-ins
  // What env value sources and the collection cache read; must outlive the
  // mounted tree. Absent: nothing is set.
  const Environment* env = nullptr;
  std::shared_ptr<const http::Client> HTTPClient;  // optional: 30 s client
  std::string BaseURL;                   // optional: overrides the policy's string
  // Most pages one collection fetches; 0: the build's default
  // (OSTREL_COLLECT_MAX_PAGES).
  int64_t max_collect_pages = 0;
  // Largest decoded response body the default client keeps, in bytes; 0: the
  // HTTP client's build default (OSTREL_MAX_RESPONSE_BYTES).
  uint64_t max_response_bytes = 0;
  // Build (not Mount) leaves each resource group and `describe` as deferred
  // commands (cli::Command::SetBuilder) that resolve their grants when a
  // command line enters them. Only for a policy file and description known
  // to build whole, since a fault there shows only when it is entered.
  bool defer_groups = false;
};

// The built subtree and the reference its describe leaf prints.
struct Built {
  cli::Command command;
  Surface surface;
};
Result<Built> BuildWithSurface(const Config& config);
Result<cli::Command> Build(const Config& config);
// Build that takes the description's bytes from `config`.
Result<cli::Command> Build(Config&& config);
Status Mount(cli::Command* root, const Config& config);
// Mount that takes the description's bytes from `config` instead of copying
// them: a description loaded at run time may run to megabytes.
Status Mount(cli::Command* root, Config&& config);

// Hangs the surface of a policy file whose `wrap` path is `group` (program
// name first) under `root` unbuilt: `build` makes the subtree, as Build does,
// the first time a command line reaches it (cli::Command::SetBuilder). Only
// for a surface known to mount, such as an embedded pair checked when the
// program was built, since an unbuilt surface shows no fault at start.
Status MountDeferred(cli::Command* root, const std::vector<std::string>& group, cli::Builder build);

std::shared_ptr<runtime> newRuntime(const policy::Trelkfile& file, std::string_view baseURL, const Config& config);

Result<opDescriptor> resolveDescriptor(const openapi::spec& s, const std::vector<std::string>& wrapPath,
                                       const policy::Grant& grant);
Result<std::vector<opDescriptor>> resolveDescriptors(const openapi::spec& s, const policy::Trelkfile& file);

cli::Command buildDenyLeaf(const std::shared_ptr<runtime>& rt, const denyDescriptor& deny);
// `surface` is called each time the leaf runs.
cli::Command buildDescribeLeaf(const std::shared_ptr<runtime>& rt, const policy::Trelkfile& file,
                               std::function<Surface()> surface);

}  // namespace ostrel::engine
