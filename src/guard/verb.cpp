#include "guard/verb.h"

#include <algorithm>

#include <unistd.h>

#include <cerrno>

#include "guard/arg_gate.h"
#include "guard/coded_error.h"
#include "guard/contain.h"
#include "local/repo_root.h"

namespace ostrel::guard {
namespace {

constexpr std::string_view kFlagHint =
    "move the flag value with the metacharacter into a file and pass it by path (a --<flag>-file or a file:// URL), "
    "or set allow_metacharacters on the verb if it is known-safe";
constexpr std::string_view kPositionalHint =
    "move the positional argument with the metacharacter into a file and pass it by path, or set "
    "allow_metacharacters on the verb if it is known-safe";
constexpr std::string_view kGateReason =
    "the shell-metacharacter gate refuses argv a downstream shell could reinterpret; some wrapped verbs forward argv "
    "into a remote shell (ssh, ssm send-command) and the gate cannot tell them apart from the safe ones, so it "
    "refuses metacharacters for all. Pass shell-bearing values through a file instead of inline (a --body-file "
    "rather than an inline --body, a file:// URL rather than an inline JSON batch, an external pipe rather than an "
    "inline --jq), or opt a known-safe verb out with allow_metacharacters in its declaring config (the audit row "
    "stamps policy_skipped so forensics still see it)";

std::string CurrentDir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

Error GateRefusal(const Error& cause, std::string_view hint) {
  return WithReason(NewCoded(code::kPolicyDenied, kind::kPolicyDenied, cause, hint), kGateReason);
}

// The gate's refusal, or an absent error when the arguments pass.
Error Gate(const VerbSpec& spec) {
  if (spec.skip_policy) return Error();
  GateArgs args = spec.args ? spec.args() : GateArgs{};
  if (auto ok = ValidateArgs(args.named); !ok) return GateRefusal(ok.error(), kFlagHint);
  if (auto ok = ValidateArgSlice("positional", args.positional); !ok) return GateRefusal(ok.error(), kPositionalHint);
  return Error();
}

}  // namespace

Record BuildBaseRecord(const std::vector<std::string>& argv, const VerbSpec& spec, const Environment& env) {
  Record record;
  record.verb = spec.name;
  record.argv = argv;
  record.cwd_subprocess = CurrentDir();
  if (!record.cwd_subprocess.empty()) record.repo_root = local::RepoRoot(record.cwd_subprocess, env);
  return record;
}

void LogReject(Writer* writer, const std::string& verb, const std::vector<std::string>& argv, const Error& err) {
  if (!writer) return;
  Record record;
  record.decision = "reject";
  record.exit_code = 1;
  record.verb = verb;
  record.argv = argv;
  record.error = err.Text();
  writer->AppendOrReport(std::move(record));
}

std::vector<std::string> RedactFlagValues(std::vector<std::string> argv, const std::vector<std::string>& flags) {
  if (flags.empty()) return argv;
  auto secret = [&](std::string_view name) { return std::find(flags.begin(), flags.end(), name) != flags.end(); };
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    arg.remove_prefix(2);
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      if (secret(arg.substr(0, eq))) argv[i] = argv[i].substr(0, eq + 3) + "<redacted>";
    } else if (secret(arg) && i + 1 < argv.size()) {
      argv[++i] = "<redacted>";
    }
  }
  return argv;
}

VerbAction Wrap(Writer* writer, std::vector<std::string> argv, VerbSpec spec) {
  argv = RedactFlagValues(std::move(argv), spec.secret_flags);
  return [writer, argv = std::move(argv), spec = std::move(spec)](const Context& ctx) -> Status {
    if (Error refused = Gate(spec)) {
      LogReject(writer, spec.name, argv, refused);
      return Fail(refused);
    }
    if (!writer) return RunContained(spec.action, ctx);
    Record base = BuildBaseRecord(argv, spec, writer->Env());
    if (auto room = writer->Reserve(base, spec.reserve_lines); !room) return room;
    return writer->WrapHook(ctx, spec.action, spec.on_complete, base);
  };
}

}  // namespace ostrel::guard
