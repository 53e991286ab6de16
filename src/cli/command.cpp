#include "cli/command.h"

#include <algorithm>

#include "base/quote.h"

namespace ostrel::cli {

Command::Command(std::string name, std::string usage) : name_(std::move(name)), usage_(std::move(usage)) {}

Command& Command::SetName(std::string name) {
  name_ = std::move(name);
  return *this;
}

Command& Command::SetDescription(std::string description) {
  description_ = std::move(description);
  describe_ = nullptr;
  return *this;
}

Command& Command::SetDescription(std::function<std::string()> describe) {
  description_.clear();
  describe_ = std::move(describe);
  return *this;
}

Command& Command::SetArgsUsage(std::string args_usage) {
  args_usage_ = std::move(args_usage);
  return *this;
}

Command& Command::SetHidden(bool hidden) {
  hidden_ = hidden;
  return *this;
}

Command& Command::SetVersion(std::string version) {
  version_ = std::move(version);
  return *this;
}

Status Command::AddFlag(FlagSpec flag) {
  if (!IsValidFlagName(flag.name)) return Fail("command " + name_ + ": invalid flag name " + Quote(flag.name));
  if (flag.name == "help") return Fail("command " + name_ + ": flag --help is reserved for help");
  if (FindFlag(flag.name)) return Fail("command " + name_ + ": flag --" + flag.name + " declared twice");
  flags_.push_back(std::move(flag));
  return {};
}

const FlagSpec* Command::FindFlag(std::string_view name) const {
  auto it = std::ranges::find(flags_, name, &FlagSpec::name);
  return it == flags_.end() ? nullptr : &*it;
}

Command& Command::AddCommand(Command child) {
  commands_.push_back(std::make_unique<Command>(std::move(child)));
  return *commands_.back();
}

Command* Command::FindCommand(std::string_view name) {
  auto it = std::ranges::find_if(commands_, [&](const auto& c) { return c->Name() == name; });
  return it == commands_.end() ? nullptr : it->get();
}

const Command* Command::FindCommand(std::string_view name) const {
  return const_cast<Command*>(this)->FindCommand(name);
}

bool Command::RemoveCommand(std::string_view name) {
  auto it = std::ranges::find_if(commands_, [&](const auto& c) { return c->Name() == name; });
  if (it == commands_.end()) return false;
  commands_.erase(it);
  return true;
}

Command& Command::ReplaceCommand(Command child) {
  auto it = std::ranges::find_if(commands_, [&](const auto& c) { return c->Name() == child.Name(); });
  if (it == commands_.end()) return AddCommand(std::move(child));
  *it = std::make_unique<Command>(std::move(child));
  return **it;
}

Command& Command::SetBuilder(Builder build) {
  builder_ = std::move(build);
  return *this;
}

Status Command::Build() {
  if (!builder_) return {};
  auto built = builder_();
  if (!built) return std::unexpected(built.error());
  std::string name = std::move(name_);
  *this = std::move(*built);
  name_ = std::move(name);
  builder_ = nullptr;
  return {};
}

Status BuildDeferred(Command& root) {
  if (auto built = root.Build(); !built) return built;
  for (const auto& child : root.Commands()) {
    if (auto built = BuildDeferred(*child); !built) return built;
  }
  return {};
}

Command& Command::SetAction(Action action) {
  action_ = std::move(action);
  return *this;
}

Command& Command::SetMeta(std::any meta) {
  meta_ = std::move(meta);
  return *this;
}

}  // namespace ostrel::cli
