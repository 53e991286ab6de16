// Polls: one request repeated on a timer until `until` holds or the timeout
// passes, with pre-flight defaults for inputs left out.
#include "base/quote.h"
#include "base/str_cat.h"
#include "engine/action/progress.h"
#include "engine/action/run.h"
#include "engine/fire.h"
#include "jmespath/eval.h"

namespace ostrel::engine {

namespace {

// Selects, in declaration order, the inputs that have a default and no value from the caller. The
// pointers refer into `d.Inputs`, so `d` must outlive the returned vector and its inputs must not
// be changed meanwhile.
std::vector<const policy::Input*> pendingDefaults(const actionDescriptor& d, const stepflow::Inputs& strVars) {
  std::vector<const policy::Input*> pending;
  for (const auto& in : d.Inputs) {
    if (!in.Default.empty() && !strVars.contains(in.Name)) pending.push_back(&in);
  }
  return pending;
}

// Describes a dry run without sending anything: the poll's request, its timing and its
// expressions, all as configured. Defaults appear as their JMESPath text, since their values exist
// only once a response has been fetched.
Status renderActionPlan(const runtime& rt, const actionDescriptor& d, const PreparedRequest& request,
                        const std::vector<const policy::Input*>& pending, const cli::Invocation& inv) {
  json::Object poll = RequestPlan(rt, *d.Leaf, request);
  poll.Set("every", FormatDuration(d.Every));
  poll.Set("timeout", FormatDuration(d.Timeout));
  poll.Set("until", d.Until);
  poll.Set("as", d.As);
  json::Object plan;
  plan.Set("action", d.Name);
  plan.Set("poll", std::move(poll));
  // The pre-flight shows the poll's own method and URL because resolveDefaults sends that very
  // request once before polling starts. With every input supplied there is no such extra send, so
  // the section is left out.
  if (!pending.empty()) {
    json::Array defaults;
    for (const auto* in : pending) defaults.push_back(json::Object::FromMembers({{"input", in->Name}, {"jmespath", in->Default}}));
    json::Object preflight;
    preflight.Set("leaf", d.Leaf->Leaf);
    preflight.Set("method", request.method);
    preflight.Set("url", previewURL(rt, request.url));
    preflight.Set("defaults", std::move(defaults));
    plan.Set("preflight", std::move(preflight));
  }
  if (!d.FailWhen.empty()) plan.Set("fail_when", d.FailWhen);
  return renderPlanJSON(json::Value(std::move(plan)), inv.String("output"), inv.Out());
}

// Sends the poll's request once and evaluates every pending default against that single response.
// Results go into `in` as they are found, so each later default is evaluated with the earlier ones
// among its variables. The first failure stops the run before any polling.
Status resolveDefaults(runtime& rt, const Context& ctx, const actionDescriptor& d, const PreparedRequest& request,
                       const std::vector<const policy::Input*>& pending, BoundInputs& in) {
  auto fired = fireCallAudited(rt, ctx, *d.Leaf, request);
  if (!fired) return std::unexpected(fired.error());
  for (const auto* input : pending) {
    const std::string what = Cat("action ", Quote(d.Name), ": input ", Quote(input->Name), " default ",
                                 Quote(input->Default));
    auto value = jmespath::Eval(fired->decoded, input->Default, in.jmesVars);
    if (!value) {
      return std::unexpected(UserError(Error::Prefix(what + ": ", value.error()),
                                       "check the default JMESPath against the pre-flight response shape"));
    }
    // Null is caught before the scalar conversion; otherwise a `max(...)` over an empty listing
    // would bind a meaningless value instead of asking for the flag.
    if (value->is_null()) {
      return std::unexpected(UserError(Error::New(what + " resolved to null (empty listing?)"),
                                       "pass --" + input->Name +
                                           " explicitly, or check the pre-flight listing is non-empty"));
    }
    if (value->is_object() || value->is_array()) {
      return std::unexpected(UserError(Error::New(what + " resolved to a non-scalar value"),
                                       "a default must select a single value, e.g. max(...) or [0].field"));
    }
    // The string form must be taken first, because the next line moves the value away.
    in.strVars[input->Name] = stepflow::ScalarToString(*value);
    in.jmesVars[input->Name] = std::move(*value);
  }
  return {};
}

Status runPoll(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
               const PreparedRequest& request, BoundInputs& in) {
  // The deadline covers the waits and the requests alike, so a slow request cannot outlast the
  // timeout. It starts here, after any pre-flight, which therefore does not use up polling time.
  const Context deadline = ctx.WithTimeout(d.Timeout);
  const auto started = Context::Clock::now();
  stepflow::Ticker ticker(deadline, d.Every);
  ProgressLine progress(inv, ctx);
  std::optional<stepflow::Fired> settled;
  for (int polls = 1; !settled && ticker.Wait(); ++polls) {
    auto fired = fireCallAudited(rt, deadline, *d.Leaf, request);
    if (!fired) return std::unexpected(fired.error());
    // Bound before the evaluation so that `until` can refer to the current response by name. Each
    // round overwrites the last, which leaves the settled response in place for fail-when.
    in.jmesVars[d.As] = fired->decoded;
    auto done = jmespath::EvalBool(fired->decoded, d.Until, in.jmesVars);
    if (!done) return std::unexpected(UserError(done.error(), "check the `until` JMESPath against the response shape"));
    if (*done) {
      settled = std::move(*fired);
      break;
    }
    // A round can finish past the deadline: with a 30s timeout and 31s gone, `left` is -1s and is
    // shown as zero.
    auto left = d.Timeout - std::chrono::duration_cast<Duration>(Context::Clock::now() - started);
    progress.Show(static_cast<uint64_t>(polls), Cat("polling: ", polls, " request(s), ", FormatDuration(std::max(left, Duration::zero())), " left"));
  }
  if (!settled) {
    return std::unexpected(ActionError(
        guard::kind::kActionTimeout,
        Error::New(Cat("action ", Quote(d.Name), ": `until` did not settle within ", FormatDuration(d.Timeout))),
        "raise `timeout`, or check the run is progressing"));
  }
  // The response is printed before fail-when is judged, because that error tells the user to
  // inspect the output above it.
  if (auto ok = renderFinal(settled->raw, inv.String("output"), inv.Out()); !ok) return ok;
  return applyFailWhen(d, settled->raw, in.jmesVars);
}

}  // namespace

// Builds the request once and uses it for the plan, the pre-flight and every poll. Defaults
// resolve after that, so they can reach the expressions but not the request; validateDefaults
// refuses policies that would need otherwise.
Status RunPollAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                     BoundInputs in) {
  const bool dry = inv.Bool("dry-run");
  stepflow::Resolver resolve = [&in](std::string_view value) { return resolveArgValue(value, in.strVars); };
  auto request = buildCallRequest(rt, ctx, dry, *d.Leaf, d.Args, resolve);
  if (!request) return std::unexpected(request.error());
  auto pending = pendingDefaults(d, in.strVars);
  if (dry) return renderActionPlan(rt, d, *request, pending, inv);
  if (!pending.empty()) {
    if (auto ok = resolveDefaults(rt, ctx, d, *request, pending, in); !ok) return ok;
  }
  return runPoll(rt, ctx, inv, d, *request, in);
}

}  // namespace ostrel::engine
