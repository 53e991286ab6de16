// The step runner of composite actions: call sequences with rollback, the
// canary watch that may follow them, and their dry-run plans. It knows no
// HTTP and no command line: leaves are opaque handles, and every request goes
// through a Runner that the caller supplies (bound to one invocation).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "jmespath/jmespath.h"
#include "json/value.h"

namespace ostrel::stepflow {

// A granted leaf the runner can fire; only its label is visible here.
class Leaf {
 public:
  virtual ~Leaf() = default;
  // Short name for messages: the leaf's verb word, e.g. "view".
  virtual std::string Label() const = 0;
};
using LeafRef = std::shared_ptr<const Leaf>;

// One `name value` argument of a step: a literal, `$input` or `$step.path`.
struct ArgBind {
  std::string Name;
  std::string Value;
  bool operator==(const ArgBind&) const = default;
};
using Args = std::vector<ArgBind>;

struct Compensation {
  LeafRef Leaf;
  stepflow::Args Args;
};

struct Step {
  LeafRef Leaf;
  stepflow::Args Args;
  std::string As;  // empty: the response is not bound
  std::optional<stepflow::Compensation> Compensate;
};

struct Canary {
  LeafRef Leaf;
  stepflow::Args Args;
  Duration Every{};
  Duration Window{};
  std::string DegradedWhen;
  std::string HealthyWhen;  // empty: the watch never ends early as healthy
  std::string As;
};

// Input name -> the value as typed (strVars).
using Inputs = std::map<std::string, std::string, std::less<>>;
// `as` name -> decoded response (null for an empty body). Also the type of
// the JMESPath variable scope (jmesVars).
using Bindings = jmespath::Variables;

// Turns one argument value into its text, or fails.
using Resolver = std::function<Result<std::string>(std::string_view value)>;

// A response as fired: decoded (null when the body was empty or blank) and raw.
struct Fired {
  json::Value decoded;
  std::string raw;
};

// Sends and plans requests on behalf of the runner. The caller's runner is
// bound to one invocation (its output format, its audit wrapper).
class Runner {
 public:
  virtual ~Runner() = default;
  // Assembles and sends one request, audited.
  virtual Result<Fired> Fire(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve) = 0;
  // Assembles one request without sending it: its plan object.
  virtual Result<json::Value> Plan(const Context& ctx, const Leaf& leaf, const Args& args,
                                   const Resolver& resolve) = 0;
  // A canary sample; the same as Fire unless a runner says otherwise.
  virtual Result<Fired> Sample(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve) {
    return Fire(ctx, leaf, args, resolve);
  }
  // How long one compensation may take. A compensation is fired on a context
  // of its own with this deadline, never on the action's: it undoes a change
  // already made, so it still goes out when the action was cancelled (Ctrl-C,
  // SIGTERM, a client that gave up on the call) or ran out of time.
  virtual Duration CompensationTimeout() const = 0;
};

struct RunResult {
  Bindings bindings;
  std::optional<std::string> lastRaw;  // the raw body of the last completed call
  Error err;                           // absent on success
};

// Runs the steps in order; on a failed step rolls the completed ones back,
// newest first; then the canary, when there is one. `name` is the action's
// name for canary messages. Errors are coded (guard::code::kUpstream, or
// kUserError for a canary expression that cannot be evaluated; neither is
// the exit status). A cancelled `ctx` fails the step in flight (or ends the
// watch) and the completed steps are still rolled back.
RunResult Run(const Context& ctx, std::string_view name, const std::vector<Step>& steps,
              const std::optional<Canary>& canary, const Inputs& strVars, const Bindings& jmesVars, Runner& runner);

// One plan per step: the runner's plan plus "as" and "compensate" members.
Result<json::Array> PlanCalls(const Context& ctx, const std::vector<Step>& steps, const Resolver& resolve,
                              Runner& runner);
// {watch, every, window, degraded_when, healthy_when (when set), as}.
Result<json::Value> PlanCanary(const Context& ctx, const Canary& canary, const Resolver& resolve, Runner& runner);

// A literal unchanged; `$name` the input's text; `$step.path` the JMESPath
// `path` over the bound response of `step`, as text.
Result<std::string> ResolveArg(std::string_view value, const Inputs& inputs, const Bindings& bindings);
// For plans: a literal unchanged, a supplied `$name` its text, anything else
// "${" + body + "}". Never fails.
std::string ResolveArgDry(std::string_view value, const Inputs& inputs);

// true/false, text unchanged, integral numbers within 64 bits as integers,
// other numbers as AppendShortestNumber writes them; lists and objects as
// compact JSON, null as "null".
std::string ScalarToString(const json::Value& value);

// jmesVars, then bindings over them: a binding replaces an input of its name.
Bindings CondScope(const Bindings& jmesVars, const Bindings& bindings);

// A periodic timer with a deadline for one thread: the first Wait after
// construction returns at once; later ones return at the next tick. A tick
// that fell due while the caller worked is taken at once, and at most one is
// held. Wait returns false when the deadline (or the context) ends first.
class Ticker {
 public:
  Ticker(const Context& until, Duration every);
  bool Wait();

 private:
  Context until_;
  Duration every_;
  Context::Clock::time_point next_;
  bool first_ = true;
};

}  // namespace ostrel::stepflow
