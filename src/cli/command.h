// One node of the command tree: a name, its help texts, typed flags,
// sub-commands and, for a runnable command, an action.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/flag.h"
#include "cli/invocation.h"

namespace ostrel::cli {

// A runnable command's work. Its error travels back to the caller of
// Dispatch unchanged.
using Action = std::function<Status(const Context&, const Invocation&)>;

class Command;
// Makes the content of a deferred command (see Command::SetBuilder).
using Builder = std::function<Result<Command>()>;

class Command {
 public:
  explicit Command(std::string name, std::string usage = "");
  Command(Command&&) = default;
  Command& operator=(Command&&) = default;

  const std::string& Name() const { return name_; }
  // One line shown in the parent's command list and after the name in help.
  const std::string& Usage() const { return usage_; }
  // The long help text, shown as written.
  std::string Description() const { return describe_ ? describe_() : description_; }
  // The positional synopsis, e.g. "<owner> <repo>"; only shown in help, the
  // action itself checks the arguments it gets.
  const std::string& ArgsUsage() const { return args_usage_; }
  // Hidden commands run but are not listed in their parent's help.
  bool Hidden() const { return hidden_; }
  // Non-empty on the root: "--version" prints it.
  const std::string& Version() const { return version_; }

  Command& SetName(std::string name);
  Command& SetDescription(std::string description);
  // The long help text, written only when help is shown: a tree holds many
  // leaves and one run shows at most one help page.
  Command& SetDescription(std::function<std::string()> describe);
  Command& SetArgsUsage(std::string args_usage);
  Command& SetHidden(bool hidden);
  Command& SetVersion(std::string version);

  // Fails on an invalid name, a name already declared here, or "help".
  Status AddFlag(FlagSpec flag);
  const std::vector<FlagSpec>& Flags() const { return flags_; }
  const FlagSpec* FindFlag(std::string_view name) const;

  // Appends a sub-command and returns it. Names may repeat; the first one
  // of a name is the one that runs.
  Command& AddCommand(Command child);
  // The first sub-command of that name, or nullptr.
  Command* FindCommand(std::string_view name);
  const Command* FindCommand(std::string_view name) const;
  // Takes the first sub-command of that name out of the tree; false if none.
  bool RemoveCommand(std::string_view name);
  // Puts `child` in the place of the first sub-command named like it, or
  // appends it when there is none; returns it.
  Command& ReplaceCommand(Command child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }

  // Defers this command's content to the first time something needs it:
  // its name, usage and hidden mark are known now, so its parent's help
  // lists it unbuilt, but its sub-commands, flags, action and texts are
  // what `build` makes. Whatever walks the tree past this command (Dispatch,
  // Complete, a tool catalog) calls Build first.
  Command& SetBuilder(Builder build);
  bool Deferred() const { return static_cast<bool>(builder_); }
  // Runs a deferred command's builder once and takes what it made in its
  // place (keeping this command's name); does nothing for a built command.
  // The builder's error is returned, and the command stays deferred.
  Status Build();

  Command& SetAction(Action action);
  const Action& GetAction() const { return action_; }
  bool Runnable() const { return static_cast<bool>(action_); }

  // A record the builder of the command attaches for callers that present
  // the tree in another form (a tool server); the framework never reads it.
  Command& SetMeta(std::any meta);
  const std::any& Meta() const { return meta_; }

 private:
  std::string name_;
  std::string usage_;
  std::string description_;
  std::function<std::string()> describe_;
  std::string args_usage_;
  bool hidden_ = false;
  std::string version_;
  std::vector<FlagSpec> flags_;
  std::vector<std::unique_ptr<Command>> commands_;
  Action action_;
  std::any meta_;
  Builder builder_;
};

// Builds every deferred command of the tree under `root`, parents before
// their children, for a caller that reads the whole tree; the first builder
// error is returned.
Status BuildDeferred(Command& root);

}  // namespace ostrel::cli
