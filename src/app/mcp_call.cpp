#include "app/mcp_call.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "app/program_name.h"
#include "base/byte_size.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/secret_mask.h"
#include "guard/coded_error.h"
#include "guard/exit_status.h"
#include "json/encode.h"
#include "json/parse.h"
#include "mcp/fitted_output.h"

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
      // A whole number where text is wanted (an issue number for a path
      // parameter) is taken as its digits.
      if (value.is_number()) {
        if (auto exact = value.exact_integer()) return std::to_string(*exact);
        if (std::trunc(value.as_number()) != value.as_number()) break;
        if (value.as_number() >= kInt64Bound || value.as_number() < -kInt64Bound) {
          return Unusable(property, "integer out of the 64-bit range");
        }
        return std::to_string(static_cast<int64_t>(value.as_number()));
      }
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

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// The flag of `entry` written at text[at] ("--title", "--body-file"): the
// longest whose name ends at a word boundary.
const ToolParam* FlagAt(std::string_view text, size_t at, const ToolEntry& entry) {
  const ToolParam* best = nullptr;
  for (const ToolParam& p : entry.flags) {
    std::string_view rest = text.substr(at);
    if (!rest.starts_with(p.flag) || (best && best->flag.size() >= p.flag.size())) continue;
    if (rest.size() > p.flag.size() && NameChar(rest[p.flag.size()])) continue;
    best = &p;
  }
  return best;
}

// The command line's words for a tool's inputs ("--title", "--body-file")
// as the tool's properties ("title", "_body"): the caller of a tool has no
// flags to set.
std::string InToolTerms(std::string_view text, const ToolEntry& entry) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find("--"); at != std::string_view::npos; at = text.find("--", at)) {
    const ToolParam* flag = at > 0 && NameChar(text[at - 1]) ? nullptr : FlagAt(text, at + 2, entry);
    if (!flag) {
      at += 2;
      continue;
    }
    out.append(text.substr(from, at - from));
    out += Quote(flag->property);
    at += 2 + flag->flag.size();
    from = at;
  }
  out.append(text.substr(from));
  return out;
}

std::string SourceText(const engine::LeafFacts::Source& s) {
  if (s.provider == "env") return "the environment variable " + s.address;
  if (s.provider == "file") return "the file " + s.address;
  if (s.provider == "ssm") return "the SSM parameter " + s.address + " (with AWS credentials that may read it)";
  return s.provider + " " + s.address;
}

// For a credential or base URL that did not resolve, which of its sources
// to set, and where: the error names each source it tried.
std::string UnresolvedHint(std::string_view error, const ToolEntry& entry) {
  if (error.find("no value source resolved") == std::string_view::npos) return "";
  std::vector<std::string> sources;
  for (const auto* list : {&entry.credential_sources, &entry.base_url_sources}) {
    for (const auto& s : *list) {
      if (error.find(s.provider + " " + s.address + ": ") != std::string_view::npos) sources.push_back(SourceText(s));
    }
  }
  if (sources.empty()) return "";
  return "set " + Join(sources, ", or ") +
         " where this server runs (for an MCP client, in the env of its entry for this server), then call again";
}

mcp::ToolResult Failure(const Error& err, const ToolEntry* entry) {
  std::string line = guard::FailureLine(kProgramName, err);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // The same text as the line: a server may echo a credential in it.
  std::string message = ProcessSecrets().Apply(err.Text());
  std::string hint;
  std::string kind;
  if (const guard::CodedError* coded = guard::AsCoded(err)) {
    kind = coded->Kind();
    hint = coded->HintText();
  }
  if (entry) {
    line = InToolTerms(line, *entry);
    message = InToolTerms(message, *entry);
    hint = InToolTerms(hint, *entry);
    if (std::string set = UnresolvedHint(message, *entry); !set.empty()) hint = std::move(set);
  }
  json::Object structured;
  structured.Set("error", message);
  if (!kind.empty()) structured.Set("kind", kind);
  if (!hint.empty()) {
    line += "\nhint: " + hint;
    structured.Set("hint", hint);
  }
  return mcp::ToolResult{std::move(line), json::Value(std::move(structured)), true, {}};
}

// How to ask for less, in the tool's own properties.
std::string Narrowing(const ToolEntry* entry) {
  std::vector<std::string> ways;
  if (entry && !entry->query_property.empty()) {
    ways.push_back(Quote(entry->query_property) + " (a JMESPath expression that keeps only what you need, as "
                   "\"[?state=='open'].{id: id, title: title}\")");
  }
  if (entry && !entry->limit_property.empty()) ways.push_back(Quote(entry->limit_property) + " (fewer items a page)");
  if (ways.empty()) return "ask for less: narrower arguments, or another tool";
  return "narrow it with " + Join(ways, " or ");
}

json::Value NarrowedBy(const ToolEntry* entry) {
  json::Array ways;
  if (entry && !entry->query_property.empty()) ways.emplace_back(entry->query_property);
  if (entry && !entry->limit_property.empty()) ways.emplace_back(entry->limit_property);
  return json::Value(std::move(ways));
}

json::Object SizeMeta(const mcp::FittedOutput::Fitted& fitted, size_t budget, const ToolEntry* entry) {
  json::Object about;
  if (fitted.kind == mcp::FittedOutput::Fitted::Kind::kLeading) {
    about.Set("shown", fitted.shown);
    about.Set("total", fitted.total);
  }
  about.Set("bytes", fitted.bytes);
  about.Set("max_bytes", static_cast<uint64_t>(budget));
  about.Set("narrow_with", NarrowedBy(entry));
  json::Object meta;
  meta.Set(std::string(kResultSizeMetaKey), std::move(about));
  return meta;
}

mcp::ToolResult TooLarge(const mcp::FittedOutput::Fitted& fitted, size_t budget, const ToolEntry* entry) {
  std::string message = "the result is " + std::to_string(fitted.bytes) + " bytes" + (fitted.json ? " of JSON" : "") +
                        ", more than the " + ByteSizeText(budget) + " a tool result may hold";
  std::string hint = Narrowing(entry);
  json::Object structured;
  structured.Set("error", message);
  structured.Set("kind", "result_too_large");
  structured.Set("hint", hint);
  return mcp::ToolResult{std::string(kProgramName) + ": " + message + "\nhint: " + hint,
                         json::Value(std::move(structured)), true, SizeMeta(fitted, budget, entry)};
}

// Output that is one JSON text is the structured result and, compact, the
// text; anything else (the "ok: " line of an empty answer) is text alone. A
// list too long for the budget comes back as its leading elements, with a
// note in the text and the counts in the result's _meta.
mcp::ToolResult Success(const mcp::FittedOutput& output, size_t budget, const ToolEntry* entry) {
  using Kind = mcp::FittedOutput::Fitted::Kind;
  mcp::FittedOutput::Fitted fitted = output.Finish();
  if (fitted.kind == Kind::kTooLarge) return TooLarge(fitted, budget, entry);
  if (!fitted.value) return mcp::ToolResult{std::move(fitted.text), std::nullopt, false, {}};
  if (fitted.kind == Kind::kWhole) return mcp::ToolResult{std::move(fitted.text), std::move(fitted.value), false, {}};
  std::string note = "(the first " + std::to_string(fitted.shown) + " of " + std::to_string(fitted.total) +
                     " items: the whole list is " + std::to_string(fitted.bytes) + " bytes, more than the " +
                     ByteSizeText(budget) + " a tool result may hold; " + Narrowing(entry) + ")";
  return mcp::ToolResult{fitted.text + "\n" + note, std::move(fitted.value), false, SizeMeta(fitted, budget, entry)};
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

mcp::ToolResult RunCommand(Dispatcher& dispatcher, const CommandCall& call, const Context& ctx,
                           const CallTerms& terms) {
  BodyFile body;
  if (call.body) {
    if (auto ok = body.Write(*call.body, dispatcher.Env()); !ok) return Failure(ok.error(), terms.entry);
  }
  std::vector<std::string> argv = ArgvOf(call, body.Path());
  // The audit line of this call, and of every request an action sends for
  // it, records the command line the call stands for. The output is taken
  // as it is written, and only what a result may hold is kept.
  mcp::FittedOutput fitted(terms.max_result_bytes);
  std::ostream out(&fitted);
  std::ostringstream err;
  Status result = dispatcher.Dispatch(argv, ctx, out, err);
  if (!err.view().empty()) std::cerr << err.view() << std::flush;
  // A cancelled call gets no answer, so what became of it (the rollback of a
  // call sequence above all) is told on standard error, as its audit line does.
  if (!result && ctx.Cancelled()) std::cerr << guard::FailureLine(kProgramName, result.error()) << std::flush;
  return result ? Success(fitted, terms.max_result_bytes, terms.entry) : Failure(result.error(), terms.entry);
}

}  // namespace ostrel::app
