// Running a resolved action: its inputs bound from the command line, every
// request it sends assembled from an `args` list through the same path as a
// plain leaf, fired through the verb wrapper as a verb of its own, and the
// result rendered. One file per kind: call.cpp, poll.cpp, collect.cpp.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "cli/invocation.h"
#include "engine/action/action.h"
#include "engine/errors.h"
#include "engine/fire.h"
#include "engine/runtime.h"
#include "engine/target.h"
#include "json/value.h"
#include "stepflow/stepflow.h"

namespace ostrel::engine {

// The invocation's inputs: as typed (strVars) and as JMESPath scalars (jmesVars).
struct BoundInputs {
  stepflow::Inputs strVars;
  stepflow::Bindings jmesVars;
};
Result<BoundInputs> bindInputs(const actionDescriptor& d, const cli::Invocation& inv);

// A base-10 integer or a float the C library reads becomes a number; anything
// else stays text ("true" too).
json::Value coerceScalar(std::string_view text);

// "owner/name" split in two non-empty parts, or nothing.
std::optional<std::pair<std::string, std::string>> splitOwnerRepo(std::string_view text);

// Collects the bound arguments of one request against a granted leaf.
class argBinder {
 public:
  explicit argBinder(const opDescriptor& leaf);
  Status bind(const std::string& name, std::string value);
  Status requireAllPaths() const;

  const std::vector<std::string>& pathVals() const { return path_vals_; }
  const json::Object& bodyObj() const { return body_obj_; }
  // What the bound arguments make of the request; no form: a form field's
  // value is a member of the JSON body, as a body field's is.
  RequestInput Input() const;

 private:
  const opDescriptor& leaf_;
  std::vector<std::string> path_vals_;
  std::map<std::string, std::string> query_;
  json::Object body_obj_;
};

// The request one step sends: arguments resolved and bound, path complete,
// then the same assembly as a leaf's (AssembleRequest).
Result<PreparedRequest> buildCallRequest(runtime& rt, const Context& ctx, bool dry, const opDescriptor& leaf,
                                         const stepflow::Args& args, const stepflow::Resolver& resolve);

// A poll's resolver: a literal, or `$name` over the supplied inputs.
Result<std::string> resolveArgValue(std::string_view value, const stepflow::Inputs& strVars);

// Sends one prepared request as a verb of its own (the leaf's verb name, gate
// skipped), so it leaves its own audit line before the action's. `headers`,
// when given, receives the response's headers.
Result<stepflow::Fired> fireCallAudited(runtime& rt, const Context& ctx, const opDescriptor& leaf,
                                        const PreparedRequest& request, http::Headers* headers = nullptr);

// The plan object of one request: method, url and headers with credentials
// shown as "<redacted>", and the body when it is JSON.
json::Object RequestPlan(const runtime& rt, const opDescriptor& leaf, const PreparedRequest& request);
// RequestPlan with the leaf word.
json::Object leafPlan(const runtime& rt, const opDescriptor& leaf, const PreparedRequest& request);

// A raw JSON body in the --output format, nothing for an empty body.
Status renderFinal(std::string_view raw, std::string_view output, std::ostream& out);
// renderFinal for a body already decoded (never empty).
Status RenderFinalDecoded(json::Value value, std::string_view output, std::ostream& out);
// The action's fail-when over the final body, after it was printed.
Status applyFailWhen(const actionDescriptor& d, std::string_view finalRaw, const stepflow::Bindings& vars);
// applyFailWhen over a body already decoded.
Status ApplyFailWhenTo(const actionDescriptor& d, const json::Value& root, const stepflow::Bindings& vars);

// Runs the action by kind; `cacheHit` is set when a collection was served from
// its cache.
Status runCallAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                     const BoundInputs& in);
Status RunPollAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                     BoundInputs in);
Status runCollectAction(runtime& rt, const Context& ctx, const cli::Invocation& inv, const actionDescriptor& d,
                        BoundInputs in, bool& cacheHit);

}  // namespace ostrel::engine
