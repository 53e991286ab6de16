/*
 * Builds the `lint` and `test` commands, which share one loading step: read the policy, parse it,
 * then read the API description. Lint builds an engine from the two and then compares policy, node
 * positions and parsed description; Test gathers cases from the remaining arguments and runs them
 * all together. Both print their findings first and only then return a failed Status that counts
 * them, so a caller gets the full output as well as the failure. An error on the way there returns
 * at once, before any output.
 */
#include "app/loomwright_policy.h"

#include "app/case_run.h"
#include "base/regular_file.h"
#include "engine/lint.h"
#include "engine/mount.h"
#include "json/encode.h"
#include "openapi/spec.h"
#include "policy/parse.h"

namespace ostrel::app {

namespace {

// The raw text stays beside its parsed form because LocateNodes and RunPolicyCases need the text
// too. Both commands move description out, so it must not be read after that.
struct PolicyInput {
  std::string bytes;
  policy::Trelkfile file;
  std::string description;
};

// The policy is parsed before the description is opened, so a policy that does not parse is
// reported even when the description is missing too.
Result<PolicyInput> ReadPolicyAndDescription(const std::string& policyPath, const std::string& descriptionPath) {
  PolicyInput in;
  auto bytes = ReadInputFile(policyPath);
  if (!bytes) return std::unexpected(bytes.error());
  in.bytes = std::move(*bytes);
  auto file = policy::Parse(in.bytes);
  if (!file) return FailPrefix("parse trelkfile: ", file.error());
  in.file = std::move(*file);
  auto description = ReadInputFile(descriptionPath);
  if (!description) return std::unexpected(description.error());
  in.description = std::move(*description);
  return in;
}

// The whole value is encoded before anything is written, so a failed encoding leaves no partial
// JSON on the output.
Status PrintJson(const cli::Invocation& inv, const json::Value& v) {
  auto text = json::EncodeIndent(v, "  ");
  if (!text) return std::unexpected(text.error());
  inv.Out() << *text << "\n";
  return {};
}

Status Lint(const cli::Invocation& inv) {
  const auto& args = inv.Args();
  if (args.size() != 2)
    return Fail("lint takes 2 arguments <trelkfile> <description>, got " + std::to_string(args.size()));
  auto in = ReadPolicyAndDescription(args[0], args[1]);
  if (!in) return std::unexpected(in.error());
  // Only a policy that mounts is linted: check's error comes first.
  engine::Config config;
  // The config points into `in`, which must therefore outlive the build.
  config.Trelkfile = &in->file;
  // Not moved, since ParseSwaggerKeeping still needs the description below.
  config.Spec = in->description;
  // The built engine is dropped at once: only whether the build succeeds matters here.
  if (auto built = engine::Build(config); !built) return std::unexpected(built.error());
  auto positions = policy::LocateNodes(in->bytes);
  if (!positions) return std::unexpected(positions.error());
  auto s = openapi::ParseSwaggerKeeping(std::move(in->description));
  if (!s) return std::unexpected(s.error());
  auto warnings = engine::LintPolicy(in->file, *positions, *s);
  if (inv.Bool("json")) {
    // With no warnings this still prints an empty list, whereas the text form prints nothing.
    json::Array list;
    for (const auto& w : warnings) list.push_back(engine::LintWarningJson(w));
    if (auto ok = PrintJson(inv, json::Value(std::move(list))); !ok) return ok;
  } else {
    for (const auto& w : warnings) inv.Out() << engine::FormatLintWarning(args[0], w);
  }
  if (warnings.empty()) return {};
  return Fail(std::to_string(warnings.size()) + " warning(s) in " + args[0]);
}

Status Test(const cli::Invocation& inv) {
  const auto& args = inv.Args();
  if (args.size() < 3)
    return Fail("test takes 3 or more arguments <trelkfile> <description> <cases>..., got " +
                std::to_string(args.size()));
  auto in = ReadPolicyAndDescription(args[0], args[1]);
  if (!in) return std::unexpected(in.error());
  std::vector<PolicyCase> cases;
  // Cases from all files join one list in argument order: with four arguments, files 2 and 3 are
  // read. A file that fails to read ends the command before any case runs.
  for (size_t i = 2; i < args.size(); ++i) {
    auto read = ReadCaseFile(args[i]);
    if (!read) return std::unexpected(read.error());
    std::move(read->begin(), read->end(), std::back_inserter(cases));
  }
  auto report = RunPolicyCases(in->file, in->bytes, std::move(in->description), cases);
  if (!report) return std::unexpected(report.error());
  if (inv.Bool("json")) {
    if (auto ok = PrintJson(inv, TestReportJson(*report, args[0])); !ok) return ok;
  } else {
    inv.Out() << FormatTestReport(*report, args[0]);
  }
  // Failed cases outrank missing coverage: with 2 failed and 3 unreached, the error is "2 case(s)
  // failed". Unreached entries alone fail the command only under --require-coverage.
  if (report->Failed() > 0) return Fail(std::to_string(report->Failed()) + " case(s) failed");
  if (inv.Bool("require-coverage") && !report->unreached.empty())
    return Fail(std::to_string(report->unreached.size()) + " grant(s), denial(s) or action(s) not reached");
  return {};
}

}  // namespace

// The action captures the function pointer by value, as it runs after this call has returned. The
// Context is not handed on to `run`.
cli::Command Subcommand(const char* name, const char* usage, const char* args, const char* description,
                        Status (*run)(const cli::Invocation&)) {
  cli::Command command(name, usage);
  command.SetArgsUsage(args);
  command.SetDescription(description);
  command.SetAction([run](const Context&, const cli::Invocation& inv) { return run(inv); });
  return command;
}

// The flag's name must stay the same as the one Lint passes to inv.Bool.
cli::Command LintCommand() {
  cli::Command lint = Subcommand(
      "lint", "warn about what a trelkfile says but does not mean", "<trelkfile> <description>",
      "Mounts the trelkfile as check does, then warns, each time with the line and a fix: about a denial whose "
      "operation another grant runs (the denial holds for its verb only; a grant that omits a member is taken as "
      "narrowed on purpose), a grant or denial written twice, a restriction pattern that matches nothing or a "
      "restriction no granted path has, and a grant that a denial shadows with no override. The exit status is 1 "
      "when there is a warning.",
      Lint);
  (void)lint.AddFlag({"json", cli::FlagKind::kBool, "print the warnings as a JSON list"});
  return lint;
}

// Test looks up both flags by these names, and checks the argument count itself.
cli::Command TestCommand() {
  cli::Command test = Subcommand(
      "test", "run the cases a trelkfile must pass", "<trelkfile> <description> <cases>...",
      "Mounts the trelkfile in-process and runs each case of the KDL case files as a dry run: nothing is sent, "
      "no audit line is written, no credential is resolved. A case names a command line and what must happen: "
      "the request it sends (sends), a refusal (denied, restricted, gated, usage) or an action's plan (plan). "
      "Prints one line per failing case, the grants, denials and actions no case reached, and a closing "
      "\"N passed, N failed\"; the exit status is 1 when a case failed.",
      Test);
  (void)test.AddFlag({"json", cli::FlagKind::kBool, "print the report as JSON"});
  (void)test.AddFlag({"require-coverage", cli::FlagKind::kBool,
                      "fail when a grant, denial or action was not reached by any case"});
  return test;
}

}  // namespace ostrel::app
