// loomwright: the policy author's check. Parses a trelkfile, mounts it on its
// API description with the same engine the program uses, and prints the
// surface reference (or the first error).
#include <iostream>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "cli/command.h"
#include "cli/dispatch.h"
#include "engine/mount.h"
#include "json/encode.h"
#include "policy/parse.h"

namespace {

using namespace ostrel;

Status Check(const cli::Invocation& inv) {
  if (inv.Args().size() != 2) return Fail("check takes 2 arguments <trelkfile> <description>, got " +
                                          std::to_string(inv.Args().size()));
  auto policyBytes = ReadInputFile(inv.Args()[0]);
  if (!policyBytes) return std::unexpected(policyBytes.error());
  auto description = ReadInputFile(inv.Args()[1]);
  if (!description) return std::unexpected(description.error());
  auto file = policy::Parse(*policyBytes);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  engine::Config config;
  config.Trelkfile = &*file;
  config.Spec = std::move(*description);
  auto built = engine::BuildWithSurface(config);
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  cli::Command root("loomwright", "checks policy files against their API descriptions");
  cli::Command checkCmd("check", "mount a trelkfile on its API description and print the surface reference");
  checkCmd.SetArgsUsage("<trelkfile> <description>");
  checkCmd.SetDescription(
      "Parses the trelkfile, loads the API description (OpenAPI 3.x or Swagger 2.0), resolves every grant "
      "and prints the reference that the mounted surface's describe leaf would print. The first error is "
      "printed on standard error and the exit status is 1.");
  (void)checkCmd.AddFlag({"json", cli::FlagKind::kBool, "print the surface record as JSON instead of prose"});
  checkCmd.SetAction([](const Context&, const cli::Invocation& inv) { return Check(inv); });
  root.AddCommand(std::move(checkCmd));
  Status result = cli::Dispatch(root, args, Context::Background(), std::cout, std::cerr);
  std::cout.flush();
  return cli::ExitStatus(result, "loomwright", std::cerr);
}
