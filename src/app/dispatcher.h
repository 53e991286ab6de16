// Runs command lines on the program's root for one run of the program. Every
// verb a command line reaches is audited with that command line: the one the
// program was started with, or, under `mcp`, the one a tool call stands for.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/environment.h"
#include "base/error.h"
#include "cli/command.h"

namespace ostrel::app {

class Dispatcher {
 public:
  // `root` and `env` must outlive the dispatcher.
  Dispatcher(cli::Command& root, const Environment& env) : root_(root), env_(env) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  cli::Command& Root() const { return root_; }
  const Environment& Env() const { return env_; }

  // The command line under way, program name first; empty outside a dispatch.
  // A dispatch inside another (a tool call of `mcp`) shows its own until it
  // ends.
  const std::vector<std::string>& CommandLine() const { return line_; }

  // cli::Dispatch of `argv` on the root. Dispatches never overlap: a nested
  // one (a tool call under `mcp`) runs while the one around it only waits on
  // its calls.
  Status Dispatch(const std::vector<std::string>& argv, const Context& ctx, std::ostream& out, std::ostream& err);

 private:
  cli::Command& root_;
  const Environment& env_;
  std::vector<std::string> line_;
};

}  // namespace ostrel::app
