#include "stepflow/canary.h"

#include <string>

#include "base/quote.h"
#include "guard/coded_error.h"
#include "jmespath/eval.h"
#include "stepflow/rollback.h"

namespace ostrel::stepflow {

namespace {

enum class Verdict { Continue, Degraded, Healthy };

// An expression that cannot be evaluated is the policy author's mistake, not a
// sign of a sick service, so it stops the action without undoing anything.
Result<Verdict> canaryVerdict(const Canary& canary, const json::Value& sample, const Bindings& scope) {
  auto degraded = jmespath::EvalBool(sample, canary.DegradedWhen, scope);
  if (!degraded) {
    return std::unexpected(guard::NewCoded(guard::code::kUserError, guard::kind::kUserError, degraded.error(),
                                           "check the canary `degraded-when` JMESPath against the response shape"));
  }
  if (*degraded) return Verdict::Degraded;
  if (canary.HealthyWhen.empty()) return Verdict::Continue;
  auto healthy = jmespath::EvalBool(sample, canary.HealthyWhen, scope);
  if (!healthy) {
    return std::unexpected(guard::NewCoded(guard::code::kUserError, guard::kind::kUserError, healthy.error(),
                                           "check the canary `healthy-when` JMESPath against the response shape"));
  }
  return *healthy ? Verdict::Healthy : Verdict::Continue;
}

// The compensations run on contexts of their own: the window that has just
// ended or tripped, or a cancelled action, must not cut the undo short.
Error canaryFailure(std::string_view name, std::string_view code, const std::string& reason,
                    const std::vector<const Step*>& executed, const Inputs& strVars, const Bindings& bindings,
                    Runner& runner) {
  RollbackResult rb = rollback(executed, strVars, bindings, runner);
  const std::string base = "action " + Quote(name) + ": " + reason;
  if (rb.err) {
    return guard::NewCoded(guard::code::kUpstream, guard::kind::kActionFailed,
                           Error::Prefix(base + "; rolled back " + std::to_string(rb.compensated) +
                                             " step(s), but a compensation failed: ",
                                         rb.err),
                           "the canary tripped and a compensating rollback also failed; inspect both above");
  }
  return guard::NewCoded(guard::code::kUpstream, code,
                         Error::New(base + "; rolled back " + std::to_string(rb.compensated) + " completed step(s)"),
                         "the canary watch tripped; the engine rolled the completed steps back");
}

}  // namespace

Error runCanary(const Context& ctx, std::string_view name, const Canary& canary,
                const std::vector<const Step*>& executed, const Inputs& strVars, const Bindings& jmesVars,
                Bindings& bindings, Runner& runner) {
  // Samples carry the window's deadline, so one still in flight when the
  // window closes is cut off, and its failure means the watch is over.
  const Context window = ctx.WithTimeout(canary.Window);
  const Resolver resolve = [&](std::string_view value) { return ResolveArg(value, strVars, bindings); };
  auto fail = [&](std::string_view code, const std::string& reason) {
    return canaryFailure(name, code, reason, executed, strVars, bindings, runner);
  };
  int completed = 0;
  Ticker ticker(window, canary.Every);
  while (ticker.Wait()) {
    auto sample = runner.Sample(window, *canary.Leaf, canary.Args, resolve);
    if (!sample) {
      if (window.Done()) break;
      return fail(guard::kind::kCanaryBlind, "canary sample failed (" + sample.error().Text() + ")");
    }
    ++completed;
    if (!canary.As.empty()) bindings.insert_or_assign(canary.As, sample->decoded);
    auto verdict = canaryVerdict(canary, sample->decoded, CondScope(jmesVars, bindings));
    if (!verdict) return verdict.error();
    if (*verdict == Verdict::Healthy) return Error();
    if (*verdict == Verdict::Degraded) {
      return fail(guard::kind::kCanaryDegraded, "canary degraded (" + canary.DegradedWhen + ")");
    }
  }
  // A watch the caller cut short did not see the change through, and one in
  // which no sample came back saw nothing at all: neither is evidence of
  // health.
  if (ctx.Cancelled()) return fail(guard::kind::kCanaryBlind, "the canary watch was cancelled");
  if (completed == 0) {
    return fail(guard::kind::kCanaryBlind,
                "no canary sample completed within the " + FormatDuration(canary.Window) + " window");
  }
  return Error();
}

}  // namespace ostrel::stepflow
