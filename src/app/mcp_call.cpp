#include "app/mcp_call.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "app/program_name.h"
#include "base/quote.h"
#include "base/secret_mask.h"
#include "guard/coded_error.h"
#include "guard/exit_status.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::app {

namespace {

// 2^63: the first double beyond int64_t.
constexpr double kInt64Bound = 9223372036854775808.0;

std::unexpected<Error> Unusable(const std::string& property, const std::string& why) {
  return Fail("property " + Quote(property) + ": " + why);
}

Result<std::string> TextOf(const std::string& property, cli::FlagKind kind, const json::Value& value) {
  switch (kind) {
    case cli::FlagKind::kBool:
      if (value.is_bool()) return std::string(value.as_bool() ? "true" : "false");
      break;
    case cli::FlagKind::kInt:
    case cli::FlagKind::kIntList:
      if (!value.is_number()) break;
      if (auto exact = value.exact_integer()) return std::to_string(*exact);
      if (std::trunc(value.as_number()) != value.as_number()) break;
      if (value.as_number() >= kInt64Bound || value.as_number() < -kInt64Bound) {
        return Unusable(property, "integer out of the 64-bit range");
      }
      return std::to_string(static_cast<int64_t>(value.as_number()));
    case cli::FlagKind::kFloat:
    case cli::FlagKind::kFloatList: {
      if (!value.is_number()) break;
      std::string text;
      if (auto ok = json::AppendNumber(text, value.as_number()); !ok) return Unusable(property, ok.error().Text());
      return text;
    }
    default:
      if (!value.is_string()) break;
      if (value.as_string().find('\0') != std::string::npos) {
        return Unusable(property, "a NUL character, which no command line can carry");
      }
      return value.as_string();
  }
  return Unusable(property, "a " + std::string(json::KindName(value.kind())) + " does not fit the flag's type");
}

Status AddFlag(CommandCall& call, const ToolParam& param, const json::Value& value) {
  if (param.kind == cli::FlagKind::kBool) {
    auto text = TextOf(param.property, param.kind, value);
    if (!text) return std::unexpected(text.error());
    // A boolean left false is the flag left out, as one would type it.
    if (*text == "true") call.flags.push_back("--" + param.flag);
    return {};
  }
  if (!cli::IsList(param.kind)) {
    auto text = TextOf(param.property, param.kind, value);
    if (!text) return std::unexpected(text.error());
    call.flags.push_back("--" + param.flag + "=" + *text);
    return {};
  }
  if (!value.is_array()) return Unusable(param.property, "expected array");
  const json::Array& items = value.as_array();
  for (size_t i = 0; i < items.size(); ++i) {
    std::string where = param.property + "[" + std::to_string(i) + "]";
    auto text = TextOf(where, param.kind, items[i]);
    if (!text) return std::unexpected(text.error());
    if (text->find(',') != std::string::npos) {
      return Unusable(where, "a comma, which the command line takes as a separator of list elements");
    }
    call.flags.push_back("--" + param.flag + "=" + *text);
  }
  return {};
}

Status AddPositionals(CommandCall& call, const ToolEntry& entry, const json::Object& arguments) {
  const std::string* missing = nullptr;
  for (const ToolParam& p : entry.positionals) {
    const json::Value* value = arguments.Find(p.property);
    if (!value) {
      if (!missing) missing = &p.property;
      continue;
    }
    if (missing) return Unusable(p.property, "given without " + Quote(*missing) + ", which comes before it");
    auto text = TextOf(p.property, cli::FlagKind::kString, *value);
    if (!text) return std::unexpected(text.error());
    call.positionals.push_back(std::move(*text));
  }
  return {};
}

// The body handed to --body-file: a private file (0600) that lives as long
// as the call.
class BodyFile {
 public:
  ~BodyFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }

  // In the TMPDIR of `env`, or /tmp.
  Status Write(const std::string& text, const Environment& env) {
    std::string pattern = NonEmpty(env, "TMPDIR").value_or("/tmp") + "/ostrel-kdl-write-body-XXXXXX.json";
    int fd = mkstemps(pattern.data(), 5);
    if (fd < 0) return Fail("mcp: create the body file " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
    std::string_view left = text;
    while (!left.empty()) {
      ssize_t n = write(fd, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int err = errno;
        close(fd);
        return Fail("mcp: write the body file " + path_ + ": " + std::strerror(err));
      }
      left.remove_prefix(static_cast<size_t>(n));
    }
    if (close(fd) != 0) return Fail("mcp: write the body file " + path_ + ": " + std::strerror(errno));
    return {};
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

mcp::ToolResult Failure(const Error& err) {
  std::string text = guard::FailureLine(kProgramName, err);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  json::Object structured;
  // The same text as the line: a server may echo a credential in it.
  structured.Set("error", ProcessSecrets().Apply(err.Text()));
  if (const guard::CodedError* coded = guard::AsCoded(err)) {
    structured.Set("kind", coded->Kind());
    if (!coded->HintText().empty()) {
      text += "\nhint: " + coded->HintText();
      structured.Set("hint", coded->HintText());
    }
  }
  return mcp::ToolResult{std::move(text), json::Value(std::move(structured)), true};
}

// Output that is one JSON text is the structured result and, compact, the
// text; anything else (the "ok: " line of an empty answer) is text alone.
mcp::ToolResult Success(std::string output) {
  auto decoded = json::Parse(output);
  if (!decoded) return mcp::ToolResult{std::move(output), std::nullopt, false};
  auto compact = json::Encode(*decoded);
  return mcp::ToolResult{compact ? std::move(*compact) : std::move(output), std::move(*decoded), false};
}

}  // namespace

Result<CommandCall> CommandLineFor(const ToolEntry& entry, const json::Object& arguments, std::string_view program) {
  CommandCall call;
  call.words.emplace_back(program);
  call.words.insert(call.words.end(), entry.path.begin(), entry.path.end());
  if (auto ok = AddPositionals(call, entry, arguments); !ok) return std::unexpected(ok.error());
  for (const ToolParam& param : entry.flags) {
    const json::Value* value = arguments.Find(param.property);
    if (!value) continue;
    if (param.role == ToolParam::Role::kBody) {
      if (!value->is_object()) return Unusable(param.property, "expected object");
      auto text = json::Encode(*value);
      if (!text) return Unusable(param.property, text.error().Text());
      call.body = std::move(*text);
    } else if (auto ok = AddFlag(call, param, *value); !ok) {
      return std::unexpected(ok.error());
    }
  }
  call.flags.push_back("--output=json");
  return call;
}

std::vector<std::string> ArgvOf(const CommandCall& call, const std::string& bodyFile) {
  std::vector<std::string> argv = call.words;
  bool shielded = std::any_of(call.positionals.begin(), call.positionals.end(),
                              [](const std::string& p) { return p.starts_with('-'); });
  if (!shielded) argv.insert(argv.end(), call.positionals.begin(), call.positionals.end());
  argv.insert(argv.end(), call.flags.begin(), call.flags.end());
  if (call.body) argv.push_back("--body-file=" + bodyFile);
  if (shielded) {
    argv.push_back("--");
    argv.insert(argv.end(), call.positionals.begin(), call.positionals.end());
  }
  return argv;
}

mcp::ToolResult RunCommand(Dispatcher& dispatcher, const CommandCall& call, const Context& ctx) {
  BodyFile body;
  if (call.body) {
    if (auto ok = body.Write(*call.body, dispatcher.Env()); !ok) return Failure(ok.error());
  }
  std::vector<std::string> argv = ArgvOf(call, body.Path());
  // The audit line of this call, and of every request an action sends for
  // it, records the command line the call stands for.
  std::ostringstream out, err;
  Status result = dispatcher.Dispatch(argv, ctx, out, err);
  if (!err.view().empty()) std::cerr << err.view() << std::flush;
  // A cancelled call gets no answer, so what became of it (the rollback of a
  // call sequence above all) is told on standard error, as its audit line does.
  if (!result && ctx.Cancelled()) std::cerr << guard::FailureLine(kProgramName, result.error()) << std::flush;
  return result ? Success(std::move(out).str()) : Failure(result.error());
}

}  // namespace ostrel::app
