// The process environment as the program reads it: one small interface,
// handed down from the entry point, so a test gives a module the variables it
// should see without touching the real environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value as set, empty included; nullopt when unset.
  virtual std::optional<std::string> Get(std::string_view name) const = 0;
};

// The environment of this process (getenv).
const Environment& ProcessEnvironment();

// A fixed set of variables; everything else is unset.
class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  void Set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
  void Unset(std::string_view name) {
    if (auto it = vars_.find(name); it != vars_.end()) vars_.erase(it);
  }
  std::optional<std::string> Get(std::string_view name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// A variable that is set and not empty; unset and empty read alike.
std::optional<std::string> NonEmpty(const Environment& env, std::string_view name);

// The user's home directory: HOME when set and not empty, else the password
// database's entry for this user; empty when neither knows.
std::string HomeDirectory(const Environment& env);

}  // namespace ostrel
