/*
 * Builds the command for one granted operation and runs it. buildLeaf declares the flags and an
 * action that describes each call as a VerbSpec and hands it to the runtime's wrapper. The wrapped
 * action leads to LeafAction, which checks the arguments, assembles the request, then either
 * prints it as a dry run or sends it through fire.
 */
#include "engine/leaf.h"

#include "base/strings.h"
#include "engine/errors.h"
#include "engine/fire.h"
#include "engine/flags.h"
#include "engine/leaf_facts.h"
#include "engine/leaf_input.h"
#include "engine/request.h"
#include "engine/surface.h"
#include "engine/target.h"
#include "json/parse.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

namespace {

// A dry run's body is always text: a form shows a preview instead.
std::optional<json::Value> DryRunBody(const std::optional<http::Body>& body, const std::vector<fieldFlag>& flags) {
  if (!body) return std::nullopt;
  auto decoded = json::Parse(body->Text());
  // A body that does not parse as JSON is shown as one JSON string instead of failing the dry run.
  if (!decoded) return json::Value(body->Text());
  if (decoded->is_object()) RedactSecrets(decoded->as_object(), flags);
  return std::move(*decoded);
}

Status RenderLeafDryRun(const runtime& rt, const opDescriptor& d, PreparedRequest request,
                        const cli::Invocation& inv) {
  // The preview is masked by the form flags and the body by the body flags, since each list knows
  // only its own secret names. The request was taken by value, so masking alters nothing the
  // caller still uses.
  if (request.form_preview) RedactSecrets(*request.form_preview, d.FormFlags);
  return renderDryRun(rt, request.method, request.url, DryRunBody(request.body, d.BodyFlags), request.content_type,
                      request.form_preview, inv.String("output"), inv.Out());
}

std::vector<cli::FlagSpec> LeafFlags(const opDescriptor& d) {
  std::vector<cli::FlagSpec> flags = {
      {"dry-run", cli::FlagKind::kBool, "print the resolved request without firing it"},
      {"query", cli::FlagKind::kString, "JMESPath projection applied to the response"},
      OutputFlag(),
  };
  // A leaf with a fixed body has no body flags, so it offers no body file either.
  if (!d.BodyFlags.empty()) {
    flags.push_back({kBodyFileFlag, cli::FlagKind::kString,
                     "path to a JSON file supplying the full request body (exclusive with the body flags)"});
  }
  for (const auto* list : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags}) {
    for (auto& f : fieldFlagsToCLI(*list)) flags.push_back(std::move(f));
  }
  return flags;
}

}  // namespace

Status LeafAction(runtime& rt, const opDescriptor& d, const Context& ctx, const cli::Invocation& inv) {
  const auto& positional = inv.Args();
  // The count must match exactly: with path parameters owner and repo, one argument or three is a
  // user error.
  if (positional.size() != d.PathParams.size()) {
    auto cause = Error::New(d.Leaf + " takes " + std::to_string(d.PathParams.size()) + " positional arg(s) " +
                            BracketList(d.PathParams) + ", got " + std::to_string(positional.size()));
    return std::unexpected(UserError(cause, "supply exactly the path parameters this verb names"));
  }
  // Before anything else can go out: a typo in --output or --query found only
  // after a write was sent would leave the caller retrying a duplicate. A dry
  // run checks both too, so that it predicts the real run.
  if (auto ok = CheckRenderable(inv.String("query"), inv.String("output")); !ok) return ok;
  const bool dry = inv.Bool("dry-run");
  // The dry flag goes into assembly as well, because a base URL that comes from a value chain is
  // shown in display form then, not resolved.
  auto request = AssembleRequest(rt, ctx, dry, d, LeafRequestInput(d, inv));
  if (!request) return std::unexpected(request.error());
  if (dry) return RenderLeafDryRun(rt, d, std::move(*request), inv);
  return fire(rt, ctx, request->method, request->url, request->content_type, request->body, inv.String("query"),
              inv.String("output"), inv.Out());
}

Result<cli::Command> buildLeaf(std::shared_ptr<runtime> rt, std::shared_ptr<const opDescriptor> d) {
  // The usage line reads like "DELETE /repos/{owner}/{repo} (destructive)".
  cli::Command leaf(d->Leaf, d->Method + " " + d->Path + (d->Destructive ? " (destructive)" : ""));
  leaf.SetDescription([d] { return leafDescription(*d); }).SetArgsUsage(argsUsage(d->PathParams));
  AttachFacts(leaf, [rt, d] { return RequestFacts(*d, *rt); });
  for (auto& flag : LeafFlags(*d)) {
    // One refused flag fails the whole leaf, with the verb's dotted name in the error.
    if (auto ok = leaf.AddFlag(std::move(flag)); !ok) return FailPrefix(openapi::Specverb(d->VerbName + ": "), ok.error());
  }
  // The shared pointers are captured by value, keeping the runtime and descriptor alive as long as
  // the command.
  leaf.SetAction([rt, d](const Context& ctx, const cli::Invocation& inv) -> Status {
    guard::VerbSpec spec;
    spec.name = d->VerbName;
    for (const auto* list : {&d->BodyFlags, &d->FormFlags}) {
      for (const auto& f : *list)
        if (f.secret) spec.secret_flags.push_back(f.Name);
    }
    // This closure and the action below borrow the invocation by reference, so a wrapper must not
    // keep either beyond the call.
    spec.args = [d, &inv] {
      guard::GateArgs gate;
      for (const auto& f : d->QueryFlags) {
        // A query flag the caller did not set is left out, so the gate can tell it from one set to
        // an empty value.
        if (inv.IsSet(f.Name)) gate.named[f.Name] = stringifyFlag(inv, f);
      }
      gate.positional = inv.Args();
      return gate;
    };
    spec.action = [rt, d, &inv](const Context& c) { return LeafAction(*rt, *d, c, inv); };
    // One line is reserved for a real run that changes something; a dry run or a plain read
    // reserves none.
    spec.reserve_lines = ChangesSomething(*d) && !inv.Bool("dry-run") ? 1 : 0;
    // Wrapping happens anew on each invocation, since the spec depends on that call's flags. With
    // IdentityWrapper this simply calls LeafAction.
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

}  // namespace ostrel::engine
