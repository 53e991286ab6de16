#include "cli/dispatch.h"

#include "base/quote.h"
#include "base/utf8.h"
#include "cli/help.h"
#include "cli/token.h"
#include "cli/usage_error.h"

namespace ostrel::cli {

namespace {

class LineParser {
 public:
  LineParser(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
      : argv_(argv), out_(out), err_(err) {}

  Status Run(Command& root, const Context& ctx) {
    if (auto built = root.Build(); !built) return built;
    Command* command = &root;
    path_.push_back(root.Name());
    size_t i = 1;
    for (; i < argv_.size(); ++i) {
      const std::string& token = argv_[i];
      if (IsHelpToken(token)) return PrintHelp(*command);
      if (token == "--version" && !command->Version().empty() && command == &root) {
        out_ << root.Name() << " version " << root.Version() << '\n';
        return {};
      }
      if (LooksLikeFlag(token) || token == "--") {
        if (command->Runnable()) break;
        return Misuse("unknown flag " + FlagName(token));
      }
      Command* child = command->FindCommand(token);
      if (child == nullptr) {
        if (command->Runnable()) break;
        return Misuse("unknown command " + Quote(token) + " for " + Quote(JoinPath(path_)));
      }
      if (auto built = child->Build(); !built) return built;
      command = child;
      path_.push_back(child->Name());
    }
    if (!command->Runnable()) return PrintHelp(*command);
    return RunLeaf(*command, i, ctx);
  }

 private:
  Status RunLeaf(const Command& command, size_t first, const Context& ctx) {
    if (AsksForHelp(command, first)) return PrintHelp(command);
    Invocation invocation;
    std::vector<std::string> args;
    bool flags_done = false;
    for (size_t i = first; i < argv_.size(); ++i) {
      const std::string& token = argv_[i];
      if (flags_done || !LooksLikeFlag(token)) {
        if (auto ok = CheckText(token, "positional argument " + std::to_string(args.size() + 1)); !ok) return ok;
        args.push_back(token);
      } else if (token == "--") {
        flags_done = true;
      } else if (auto ok = ReadFlag(command, i, invocation); !ok) {
        return ok;
      }
    }
    invocation.SetArgs(std::move(args)).SetPath(path_).SetStreams(out_, err_);
    return command.GetAction()(ctx, invocation);
  }

  // Help wins over any other problem of the line, but "-h" given as the
  // value of a flag ("--query -h") is that flag's value.
  bool AsksForHelp(const Command& command, size_t first) const {
    for (size_t i = first; i < argv_.size() && argv_[i] != "--"; ++i) {
      const std::string& token = argv_[i];
      if (IsHelpToken(token)) return true;
      const FlagSpec* flag = token.starts_with("--") ? command.FindFlag(token.substr(2)) : nullptr;
      if (flag && TakesValue(flag->kind)) ++i;
    }
    return false;
  }

  // Reads the flag at argv_[i], and its value from argv_[i + 1] when it
  // takes one and has no "=value"; advances i past what it used.
  Status ReadFlag(const Command& command, size_t& i, Invocation& invocation) {
    std::string_view token = argv_[i];
    std::string_view body = token.substr(token.starts_with("--") ? 2 : 1);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    const FlagSpec* flag = command.FindFlag(name);
    if (flag == nullptr || !token.starts_with("--")) return Misuse("unknown flag " + FlagName(token));
    std::string_view text;
    if (eq != std::string_view::npos) {
      text = body.substr(eq + 1);
    } else if (!TakesValue(flag->kind)) {
      text = "true";
    } else if (i + 1 < argv_.size()) {
      text = argv_[++i];
    } else {
      return Misuse("flag --" + flag->name + " needs a value");
    }
    if (auto ok = CheckText(text, "flag --" + flag->name); !ok) return ok;
    const FlagValue* previous = invocation.Value(flag->name);
    FlagValue value = previous ? *previous : ZeroValue(flag->kind);
    if (auto ok = ApplyOccurrence(flag->kind, text, value); !ok) {
      return Misuse("invalid value " + Quote(text) + " for flag --" + flag->name + ": " + ok.error().Text());
    }
    invocation.SetValue(flag->name, std::move(value));
    return {};
  }

  // A command line is text: a value that is not UTF-8 could be neither sent
  // nor recorded as typed (an encoder would replace its bytes), so it is
  // refused, naming where it was given.
  Status CheckText(std::string_view value, const std::string& where) {
    size_t bad = InvalidUTF8At(value);
    if (bad == std::string_view::npos) return {};
    return Misuse("invalid value " + Quote(value) + " for " + where + ": not valid UTF-8 at index " +
                  std::to_string(bad));
  }

  static std::string FlagName(std::string_view token) { return std::string(token.substr(0, token.find('='))); }

  Status PrintHelp(const Command& command) {
    out_ << RenderHelp(command, path_);
    return {};
  }

  Status Misuse(const std::string& what) {
    return Fail(NewUsageError(what + " (see " + Quote(JoinPath(path_) + " --help") + ")"));
  }

  const std::vector<std::string>& argv_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::string> path_;
};

}  // namespace

void BuildLine(Command& root, const std::vector<std::string>& argv) {
  Command* command = &root;
  if (!command->Build()) return;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& token = argv[i];
    if (IsHelpToken(token) || LooksLikeFlag(token) || token == "--") return;
    command = command->FindCommand(token);
    if (command == nullptr || !command->Build()) return;
  }
}

Status Dispatch(Command& root, const std::vector<std::string>& argv, const Context& ctx, std::ostream& out,
                std::ostream& err) {
  return LineParser(argv, out, err).Run(root, ctx);
}

int ExitStatus(const Status& result, std::string_view program, std::ostream& err) {
  if (result) return 0;
  err << program << ": " << result.error().Text() << '\n';
  return 1;
}

}  // namespace ostrel::cli
