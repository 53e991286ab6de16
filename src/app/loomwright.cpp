// loomwright: the policy author's tool. `check` parses a trelkfile, mounts it
// on its API description with the same engine the program uses, and prints
// the surface reference (or the first error); `lint` and `test`
// (loomwright_policy.h) go further. `lock` fetches a pair's
// description once and writes it where the build embeds it, so that the
// program carries it instead of fetching it at every start.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/escaped.h"
#include "app/loomwright_policy.h"
#include "app/spec_source.h"
#include "base/regular_file.h"
#include "cli/command.h"
#include "cli/dispatch.h"
#include "engine/mount.h"
#include "http/client.h"
#include "json/encode.h"
#include "local/fs.h"
#include "policy/parse.h"

namespace {

using namespace ostrel;

constexpr std::string_view kName = "loomwright";

Result<policy::Trelkfile> ReadPolicy(const std::string& path) {
  auto bytes = ReadInputFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto file = policy::Parse(*bytes);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  return file;
}

// The surface `file` mounts on `description`, or the engine's first error.
Result<engine::Built> Mount(const policy::Trelkfile& file, std::string description) {
  engine::Config config;
  config.Trelkfile = &file;
  config.Spec = std::move(description);
  return engine::BuildWithSurface(config);
}

Status Check(const cli::Invocation& inv) {
  if (inv.Args().size() != 2) return Fail("check takes 2 arguments <trelkfile> <description>, got " +
                                          std::to_string(inv.Args().size()));
  auto file = ReadPolicy(inv.Args()[0]);
  if (!file) return std::unexpected(file.error());
  auto description = ReadInputFile(inv.Args()[1]);
  if (!description) return std::unexpected(description.error());
  auto built = Mount(*file, std::move(*description));
  if (!built) return std::unexpected(built.error());
  if (inv.Bool("json")) {
    auto text = json::EncodeIndent(engine::SurfaceToJson(built->surface), "  ");
    if (!text) return std::unexpected(text.error());
    inv.Out() << *text << "\n";
  } else {
    inv.Out() << engine::renderProse(built->surface);
  }
  return {};
}

// The file the policy's `spec` node names, beside the policy file: where
// the build's pairs keep their descriptions.
std::string SpecBeside(const std::string& policyPath, const std::string& spec) {
  if (spec.starts_with("/")) return spec;
  return local::CleanPath(local::DirName(policyPath) + "/" + spec);
}

Status Lock(const cli::Invocation& inv) {
  const auto& args = inv.Args();
  if (args.size() != 2 && args.size() != 3) {
    return Fail("lock takes 2 or 3 arguments <trelkfile> <url> [<description>], got " + std::to_string(args.size()));
  }
  auto file = ReadPolicy(args[0]);
  if (!file) return std::unexpected(file.error());
  const std::string& url = args[1];
  const std::string target = args.size() == 3 ? args[2] : SpecBeside(args[0], file->Spec);
  // Bounded as a description the program reads from a file: what is locked
  // here must also serve as an override file.
  http::ClientOptions options;
  options.max_response_bytes = MaxInputBytes();
  auto fetched = app::fetchSpec(http::Client(options), url);
  if (!fetched) return FailPrefix("fetch: ", fetched.error());
  // Only a description the policy mounts on is locked: a broken one would
  // only fail the next build.
  if (auto built = Mount(*file, *fetched); !built) {
    return FailPrefix("the fetched description does not mount the trelkfile, nothing written: ", built.error());
  }
  if (auto written = local::WriteFileAtomic(target, *fetched); !written) return written;
  inv.Out() << "locked " << url << " into " << target << " (" << fetched->size() << " bytes)\n";
  return {};
}

cli::Command CheckCommand() {
  cli::Command check = app::Subcommand(
      "check", "mount a trelkfile on its API description and print the surface reference",
      "<trelkfile> <description>",
      "Parses the trelkfile, loads the API description (OpenAPI 3.x or Swagger 2.0), resolves every grant "
      "and prints the reference that the mounted surface's describe leaf would print. The first error is "
      "printed on standard error and the exit status is 1.",
      Check);
  (void)check.AddFlag({"json", cli::FlagKind::kBool, "print the surface record as JSON instead of prose"});
  return check;
}

cli::Command LockCommand() {
  return app::Subcommand(
      "lock", "fetch a pair's API description once and write it where the build embeds it",
      "<trelkfile> <url> [<description>]",
      "Fetches the API description at <url> (one GET; only status 200 is taken), checks that the trelkfile "
      "mounts on it, and writes it to <description>, by default the file the trelkfile's spec node names, "
      "beside the trelkfile. Name that file as the pair's description in OSTREL_PAIRS: the build then embeds "
      "it, and the program no longer fetches it at every start. Nothing is written when the fetch or the "
      "check fails.",
      Lock);
}

int Run(const std::vector<std::string>& args) {
  cli::Command root(std::string(kName), "checks, lints and tests policy files against their API descriptions and locks descriptions");
  root.AddCommand(CheckCommand());
  root.AddCommand(LockCommand());
  root.AddCommand(app::LintCommand());
  root.AddCommand(app::TestCommand());
  Status result = cli::Dispatch(root, args, Context::Background(), std::cout, std::cerr);
  std::cout.flush();
  return cli::ExitStatus(result, kName, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // An allocation failure (a description too large for the memory given)
  // ends in one error line, as any other failure does.
  try {
    return Run(std::vector<std::string>(argv, argv + argc));
  } catch (...) {
    return app::ReportEscaped(std::current_exception(), kName);
  }
}
