// The verb wrapper: every mounted command action runs through it. It gates
// the arguments bound for a request's path or query, times the action and
// writes one audit record per run. Nothing here knows the command-line
// library; the caller describes each verb with a VerbSpec.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/environment.h"
#include "base/error.h"
#include "guard/audit_record.h"
#include "guard/audit_writer.h"

namespace ostrel::guard {

// What the argument gate inspects for one run.
struct GateArgs {
  // The named values that reach the request's URL, in text form: a leaf's
  // set query flags, an action's given inputs bound to a path or a query.
  std::map<std::string, std::string> named;
  std::vector<std::string> positional;  // the positional arguments
};

struct VerbSpec {
  std::string name;                  // the audit name, e.g. "forgejo.issue.get"
  std::function<GateArgs()> args;    // read when the verb runs; absent: nothing to gate
  VerbAction action;                     // the verb's own work
  bool skip_policy = false;          // true: the gate is not run
  CompletionHook on_complete;        // adjusts the finished record; optional
  // Flags whose values are secrets the user typed: the audit record shows
  // them as "<redacted>".
  std::vector<std::string> secret_flags;
  // The audit lines a run may write for requests that change something (its
  // own included): room for them is reserved before the action runs, and
  // without it the run fails at once (Writer::Reserve). 0 for a run that
  // changes nothing.
  size_t reserve_lines = 0;
};

// argv with the value of every named flag ("--name value" or "--name=value")
// replaced by "<redacted>"; nothing after a "--" is a flag.
std::vector<std::string> RedactFlagValues(std::vector<std::string> argv, const std::vector<std::string>& flags);

// The wrapped action. `argv` is the command line the verb runs for, program
// name first, as its audit record shows it (secret flags redacted). `writer`
// may be null: the gate still runs, nothing is audited. The writer must
// outlive the returned action.
VerbAction Wrap(Writer* writer, std::vector<std::string> argv, VerbSpec spec);

// verb, argv, cwd_subprocess (the current directory) and repo_root (the
// repository around it, looked up with the cache `env` names); nothing else.
Record BuildBaseRecord(const std::vector<std::string>& argv, const VerbSpec& spec, const Environment& env);

// Appends a "reject" record with exit_code 1; an append failure is reported on
// stderr only.
void LogReject(Writer* writer, const std::string& verb, const std::vector<std::string>& argv, const Error& err);

}  // namespace ostrel::guard
