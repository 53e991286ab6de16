// What every kind of action shares once its requests are assembled: the
// audited send, the plan of one request, the final rendering and fail-when.
#include "base/quote.h"
#include "base/strings.h"
#include "engine/action/run.h"
#include "engine/fire.h"
#include "engine/leaf_facts.h"
#include "engine/request.h"
#include "jmespath/eval.h"
#include "json/encode.h"
#include "json/parse.h"
#include "render/render.h"

namespace ostrel::engine {

// Sends one request through the runtime's guard wrapper, so each request of an action is handled
// as a verb under its leaf's name. A failure from the wrapper or the send comes back as the error,
// and no partial response is returned. `headers` may be null when the caller does not need them.
Result<stepflow::Fired> fireCallAudited(runtime& rt, const Context& ctx, const opDescriptor& leaf,
                                        const PreparedRequest& request, http::Headers* headers) {
  stepflow::Fired fired;
  guard::VerbSpec spec;
  spec.name = leaf.VerbName;
  // The action's own record already passed the gate with the values typed.
  spec.skip_policy = true;
  spec.reserve_lines = ChangesSomething(leaf) ? 1 : 0;
  // The lambda fills locals and arguments by reference, so it has to finish before this function
  // returns; it is therefore invoked right below and must not be stored.
  spec.action = [&rt, &request, &fired, headers](const Context& c) -> Status {
    auto captured = fireCapture(rt, c, request.method, request.url, request.content_type, request.body);
    if (!captured) return std::unexpected(captured.error());
    // A response may come without a decoded form. `decoded` then keeps its initial value, while
    // the raw text is passed on in either case.
    if (captured->decoded) fired.decoded = std::move(*captured->decoded);
    fired.raw = std::move(captured->raw);
    if (headers) *headers = std::move(captured->headers);
    return {};
  };
  if (auto ok = rt.wrap(std::move(spec))(ctx); !ok) return std::unexpected(ok.error());
  return fired;
}

// Builds the printable form of a request for dry runs. The authentication header is listed by name
// and prefix with its credential replaced, so the plan shows that one would be sent without
// revealing it.
json::Object RequestPlan(const runtime& rt, const opDescriptor& leaf, const PreparedRequest& request) {
  json::Object headers;
  if (!rt.auth.Header.empty()) headers.Set(rt.auth.Header, rt.auth.Prefix + "<redacted>");
  if (request.body) headers.Set("Content-Type", request.content_type);
  json::Object plan;
  plan.Set("method", request.method);
  plan.Set("url", previewURL(rt, request.url));
  plan.Set("headers", std::move(headers));
  if (request.body) {
    // Only a body that parses as JSON appears in the plan. Object members are redacted by the
    // leaf's body flags before they are stored.
    if (auto decoded = json::Parse(request.body->Text()); decoded) {
      if (decoded->is_object()) RedactSecrets(decoded->as_object(), leaf.BodyFlags);
      plan.Set("body", std::move(*decoded));
    }
  }
  return plan;
}

json::Object leafPlan(const runtime& rt, const opDescriptor& leaf, const PreparedRequest& request) {
  json::Object plan = RequestPlan(rt, leaf, request);
  plan.Set("leaf", leaf.Leaf);
  return plan;
}

// Rendering finishes before anything is written, so a response that cannot be rendered leaves
// `out` untouched.
Status renderFinal(std::string_view raw, std::string_view output, std::ostream& out) {
  auto rendered = render::Render(raw, "", output);
  if (!rendered) return std::unexpected(InternalError(rendered.error(), "the response was not valid JSON"));
  out << *rendered;
  out.flush();
  return {};
}

Status RenderFinalDecoded(json::Value value, std::string_view output, std::ostream& out) {
  auto rendered = render::RenderDecoded(std::move(value), "", output);
  if (!rendered) return std::unexpected(InternalError(rendered.error(), "the response was not valid JSON"));
  out << *rendered;
  out.flush();
  return {};
}

// Parses the raw response and hands it to ApplyFailWhenTo. The early return spares actions without
// a predicate the parsing, and with it an error over a response that is not JSON.
Status applyFailWhen(const actionDescriptor& d, std::string_view finalRaw, const stepflow::Bindings& vars) {
  if (d.FailWhen.empty()) return {};
  json::Value root;
  // An empty or blank response is not a parse error: the predicate is then evaluated against a
  // default-constructed value.
  if (!TrimSpace(finalRaw).empty()) {
    auto decoded = json::Parse(finalRaw);
    if (!decoded) return std::unexpected(InternalError(decoded.error(), "the response was not valid JSON"));
    root = std::move(*decoded);
  }
  return ApplyFailWhenTo(d, root, vars);
}

// Entry point for callers that already hold a decoded value, hence the repeated test for an empty
// predicate.
Status ApplyFailWhenTo(const actionDescriptor& d, const json::Value& root, const stepflow::Bindings& vars) {
  if (d.FailWhen.empty()) return {};
  auto matched = jmespath::EvalBool(root, d.FailWhen, vars);
  if (!matched) {
    return std::unexpected(UserError(matched.error(), "check the `fail-when` JMESPath against the response shape"));
  }
  if (!*matched) return {};
  // A match has its own code and kind, so scripts can tell a reported failure from a predicate
  // that could not be evaluated, which is a user error above.
  return std::unexpected(guard::NewCoded(guard::code::kFailWhen, guard::kind::kActionFailed,
                                         Error::New("action " + Quote(d.Name) + ": fail-when predicate matched"),
                                         "the watched operation reported failure; inspect the output above"));
}

}  // namespace ostrel::engine
