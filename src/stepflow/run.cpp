#include <string>

#include "guard/coded_error.h"
#include "stepflow/canary.h"
#include "stepflow/rollback.h"
#include "stepflow/stepflow.h"

namespace ostrel::stepflow {

namespace {

// The failed step's own error lends only its text: whatever code and kind it
// carried (an upstream failure, an unresolvable argument) describe one request,
// while the action as a whole fails as a sequence.
Error sequenceFailure(size_t index, const Step& step, const Error& stepErr, const RollbackResult& rb) {
  std::string base = "call " + std::to_string(index + 1) + " (" + step.Leaf->Label() + "): " + stepErr.Text();
  if (rb.err) {
    return guard::NewCoded(guard::code::kUpstream, guard::kind::kActionFailed,
                           Error::Prefix(base + "; rolled back " + std::to_string(rb.compensated) +
                                             " step(s), but a compensation failed: ",
                                         rb.err),
                           "the step failed and a compensating rollback also failed; inspect both above");
  }
  if (rb.compensated == 0) {
    return guard::NewCoded(guard::code::kUpstream, guard::kind::kActionFailed, Error::New(std::move(base)),
                           "a step in the action sequence failed; nothing after it ran");
  }
  return guard::NewCoded(guard::code::kUpstream, guard::kind::kActionRolledBack,
                         Error::New(base + "; rolled back " + std::to_string(rb.compensated) + " completed step(s)"),
                         "a step failed; the engine compensated the completed steps in reverse order");
}

}  // namespace

RunResult Run(const Context& ctx, std::string_view name, const std::vector<Step>& steps,
              const std::optional<Canary>& canary, const Inputs& strVars, const Bindings& jmesVars, Runner& runner) {
  RunResult out;
  std::vector<const Step*> executed;
  const Resolver resolve = [&](std::string_view value) { return ResolveArg(value, strVars, out.bindings); };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    auto fired = runner.Fire(ctx, *step.Leaf, step.Args, resolve);
    if (!fired) {
      RollbackResult rb = rollback(executed, strVars, out.bindings, runner);
      out.err = sequenceFailure(i, step, fired.error(), rb);
      return out;
    }
    executed.push_back(&step);
    if (!step.As.empty()) out.bindings.insert_or_assign(step.As, std::move(fired->decoded));
    out.lastRaw = std::move(fired->raw);
  }
  if (canary) out.err = runCanary(ctx, name, *canary, executed, strVars, jmesVars, out.bindings, runner);
  return out;
}

}  // namespace ostrel::stepflow
