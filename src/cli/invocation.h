// What a runnable command receives: its positional arguments and the values
// of its flags, with whether each was given. Independent of how the command
// line was parsed, so actions can also be run with values built in code.
#pragma once

#include <cstdint>
#include <ostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"

namespace ostrel::cli {

class Invocation {
 public:
  // Writes to standard output and standard error.
  Invocation();

  // Positional arguments, in the order given.
  const std::vector<std::string>& Args() const { return args_; }
  // Command names from the root down to the one that runs.
  const std::vector<std::string>& Path() const { return path_; }

  // True when the flag was given on the command line, even to its zero value.
  bool IsSet(std::string_view name) const { return values_.find(name) != values_.end(); }
  // The value of a flag that was given, or nullptr.
  const FlagValue* Value(std::string_view name) const;

  // Typed reads; a flag that was not given (or is of another kind) reads as
  // the zero value of the asked type.
  std::string String(std::string_view name) const;
  int64_t Int(std::string_view name) const;
  double Float(std::string_view name) const;
  bool Bool(std::string_view name) const;
  std::vector<std::string> Strings(std::string_view name) const;
  std::vector<int64_t> Ints(std::string_view name) const;
  std::vector<double> Floats(std::string_view name) const;

  // Where results and notes go; standard output and error unless redirected.
  std::ostream& Out() const { return *out_; }
  std::ostream& Err() const { return *err_; }

  // Building, by the dispatcher or by code that runs an action directly.
  Invocation& SetArgs(std::vector<std::string> args);
  Invocation& SetPath(std::vector<std::string> path);
  Invocation& SetValue(std::string name, FlagValue value);
  Invocation& SetStreams(std::ostream& out, std::ostream& err);

 private:
  template <class T>
  T Get(std::string_view name) const;

  std::vector<std::string> args_;
  std::vector<std::string> path_;
  std::map<std::string, FlagValue, std::less<>> values_;
  std::ostream* out_;
  std::ostream* err_;
};

}  // namespace ostrel::cli
