// Call sequences: the engine's side of the step runner. The runner decides
// the order, the rollback and the canary; the engine assembles, sends and
// plans each request and renders the result.
#include "engine/action/run.h"
#include "engine/mount.h"

namespace ostrel::engine {

namespace {

// Every request of a run goes out through the runtime's verb wrapper.
class EngineRunner final : public stepflow::Runner {
 public:
  explicit EngineRunner(runtime& rt) : rt_(rt) {}

  Result<stepflow::Fired> Fire(const Context& ctx, const stepflow::Leaf& leaf, const stepflow::Args& args,
                               const stepflow::Resolver& resolve) override {
    const opDescriptor& d = DescriptorOf(leaf);
    auto request = buildCallRequest(rt_, ctx, false, d, args, resolve);
    if (!request) return std::unexpected(request.error());
    return fireCallAudited(rt_, ctx, d, *request);
  }

  Result<json::Value> Plan(const Context& ctx, const stepflow::Leaf& leaf, const stepflow::Args& args,
                           const stepflow::Resolver& resolve) override {
    const opDescriptor& d = DescriptorOf(leaf);
    auto request = buildCallRequest(rt_, ctx, true, d, args, resolve);
    if (!request) return std::unexpected(request.error());
    return json::Value(leafPlan(rt_, d, *request));
  }

  // One request's own limit: an undo after a cancellation gets the time any
  // request of the run would have had.
  Duration CompensationTimeout() const override { return defaultHTTPTimeout; }

 private:
  runtime& rt_;
};

Status renderCallActionPlan(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                            const BoundInputs& in) {
  EngineRunner runner(rt);
  stepflow::Resolver resolve = [&in](std::string_view value) -> Result<std::string> {
    return stepflow::ResolveArgDry(value, in.strVars);
  };
  auto calls = stepflow::PlanCalls(ctx, d.Calls, resolve, runner);
  if (!calls) return std::unexpected(calls.error());
  json::Object plan;
  plan.Set("action", d.Name);
  plan.Set("calls", std::move(*calls));
  if (d.Canary) {
    auto canary = stepflow::PlanCanary(ctx, *d.Canary, resolve, runner);
    if (!canary) return std::unexpected(canary.error());
    plan.Set("canary", std::move(*canary));
  }
  return renderPlanJSON(json::Value(std::move(plan)), inv.String("output"), inv.Out());
}

// A mounted sequence shows every bound response under its `as`; a named one
// shows the last response.
Status renderCallResult(const actionDescriptor& d, const stepflow::RunResult& result, std::string_view output,
                        std::ostream& out) {
  if (!d.Combine) return renderFinal(result.lastRaw.value_or(""), output, out);
  json::Object combined;
  for (const auto& step : d.Calls) {
    if (step.As.empty()) continue;
    auto bound = result.bindings.find(step.As);
    combined.Set(step.As, bound == result.bindings.end() ? json::Value() : bound->second);
  }
  auto encoded = EncodeBody(combined);
  if (!encoded) return std::unexpected(encoded.error());
  return renderFinal(*encoded, output, out);
}

}  // namespace

Status runCallAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                     const BoundInputs& in) {
  if (inv.Bool("dry-run")) return renderCallActionPlan(rt, ctx, inv, d, in);
  EngineRunner runner(rt);
  auto result = stepflow::Run(ctx, d.Name, d.Calls, d.Canary, in.strVars, in.jmesVars, runner);
  if (result.err) return std::unexpected(result.err);
  if (auto ok = renderCallResult(d, result, inv.String("output"), inv.Out()); !ok) return ok;
  return applyFailWhen(d, result.lastRaw.value_or(""), stepflow::CondScope(in.jmesVars, result.bindings));
}

}  // namespace ostrel::engine
