#include "engine/leaf.h"

#include "base/quote.h"
#include "base/strings.h"
#include "engine/fire.h"
#include "engine/flags.h"
#include "engine/request.h"
#include "engine/restrict.h"
#include "engine/surface.h"
#include "guard/coded_error.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::engine {

namespace {

constexpr char kRedacted[] = "<redacted>";

Error userError(Error cause, std::string_view hint) {
  return guard::NewCoded(guard::code::kUserError, guard::kind::kUserError, std::move(cause), hint);
}

// What a dry run shows of a body or a form: secret members replaced.
void redactSecrets(json::Object& shown, const std::vector<fieldFlag>& flags) {
  for (const auto& f : flags) {
    if (auto* member = f.Secret ? shown.Find(f.Name) : nullptr) *member = json::Value(kRedacted);
  }
}

std::optional<json::Value> dryRunBody(const std::optional<std::string>& body, const std::vector<fieldFlag>& flags) {
  if (!body) return std::nullopt;
  auto decoded = json::Parse(*body);
  if (!decoded) return json::Value(*body);
  if (decoded->is_object()) redactSecrets(decoded->as_object(), flags);
  return std::move(*decoded);
}

struct RequestBody {
  std::optional<std::string> bytes;
  std::string contentType;
  std::optional<json::Object> preview;
};

Result<RequestBody> assembleRequestBody(const opDescriptor& d, const cli::Invocation& inv, bool dry) {
  if (!d.FormFlags.empty()) {
    auto form = assembleMultipart(inv, d.FormFlags, dry);
    if (!form) return std::unexpected(userError(form.error(), "check the form flag values"));
    if (form->preview) redactSecrets(*form->preview, d.FormFlags);
    return RequestBody{std::move(form->body), std::move(form->contentType), std::move(form->preview)};
  }
  if (d.FixedBody) {
    auto encoded = json::Encode(json::Value(*d.FixedBody));
    if (!encoded) {
      return std::unexpected(guard::NewCoded(guard::code::kInternal, guard::kind::kInternal, encoded.error(), ""));
    }
    return RequestBody{std::move(*encoded), "application/json", std::nullopt};
  }
  auto body = assembleBody(inv, d.BodyFlags);
  if (!body) return std::unexpected(userError(body.error(), "check the body flag values"));
  return RequestBody{std::move(*body), "application/json", std::nullopt};
}

std::vector<cli::FlagSpec> leafFlags(const opDescriptor& d) {
  std::vector<cli::FlagSpec> flags = {
      {"dry-run", cli::FlagKind::kBool, "print the resolved request without firing it"},
      {"query", cli::FlagKind::kString, "JMESPath projection applied to the response"},
      {"output", cli::FlagKind::kString, "output format: yaml | yaml-stream | json | text | table"},
  };
  if (!d.BodyFlags.empty()) {
    flags.push_back({"body-file", cli::FlagKind::kString,
                     "path to a JSON file supplying the full request body (exclusive with the body flags)"});
  }
  for (const auto* list : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags}) {
    for (auto& f : fieldFlagsToCLI(*list)) flags.push_back(std::move(f));
  }
  return flags;
}

}  // namespace

Status leafAction(runtime& rt, const opDescriptor& d, const Context& ctx, const cli::Invocation& inv) {
  const auto& positional = inv.Args();
  if (positional.size() != d.PathParams.size()) {
    auto cause = Error::New(d.Leaf + " takes " + std::to_string(d.PathParams.size()) + " positional arg(s) " +
                            BracketList(d.PathParams) + ", got " + std::to_string(positional.size()));
    return std::unexpected(userError(cause, "supply exactly the path parameters this verb names"));
  }
  // "." and ".." would be read as dot segments by servers and proxies and
  // reach another operation, past any restriction on the segment they fill.
  for (size_t i = 0; i < positional.size(); ++i) {
    if (positional[i] == "." || positional[i] == "..") {
      auto cause = Error::New(d.Leaf + ": path argument " + d.PathParams[i] + "=" + Quote(positional[i]) +
                              " is a dot segment and cannot name a path element");
      return std::unexpected(userError(cause, "supply exactly the path parameters this verb names"));
    }
  }
  if (auto ok = checkRestrictions(rt.restrict, d.PathParams, positional); !ok) return ok;
  const bool dry = inv.Bool("dry-run");
  auto base = baseForRequest(rt, ctx, dry);
  if (!base) return std::unexpected(base.error());
  std::string url = *base + fillPath(d.Path, positional) + assembleQuery(inv, d.QueryFlags);
  auto body = assembleRequestBody(d, inv, dry);
  if (!body) return std::unexpected(body.error());
  if (dry) {
    return renderDryRun(rt, d.Method, url, dryRunBody(body->bytes, d.BodyFlags), body->contentType, body->preview,
                        inv.String("output"), inv.Out());
  }
  return fire(rt, ctx, d.Method, url, body->contentType, body->bytes, inv.String("query"), inv.String("output"),
              inv.Out());
}

Result<cli::Command> buildLeaf(std::shared_ptr<runtime> rt, std::shared_ptr<const opDescriptor> d) {
  cli::Command leaf(d->Leaf, d->Method + " " + d->Path + (d->Destructive ? " (destructive)" : ""));
  leaf.SetDescription([d] { return leafDescription(*d); }).SetArgsUsage(argsUsage(d->PathParams));
  for (auto& flag : leafFlags(*d)) {
    if (auto ok = leaf.AddFlag(std::move(flag)); !ok) return FailPrefix("specverb: " + d->VerbName + ": ", ok.error());
  }
  leaf.SetAction([rt, d](const Context& ctx, const cli::Invocation& inv) -> Status {
    guard::VerbSpec spec;
    spec.name = d->VerbName;
    for (const auto* list : {&d->BodyFlags, &d->FormFlags}) {
      for (const auto& f : *list)
        if (f.Secret) spec.secret_flags.push_back(f.Name);
    }
    spec.args = [d, &inv] {
      guard::GateArgs gate;
      for (const auto& f : d->QueryFlags) {
        if (inv.IsSet(f.Name)) gate.named[f.Name] = stringifyFlag(inv, f);
      }
      gate.positional = inv.Args();
      return gate;
    };
    spec.action = [rt, d, &inv](const Context& c) { return leafAction(*rt, *d, c, inv); };
    return rt->wrap(std::move(spec))(ctx);
  });
  return leaf;
}

}  // namespace ostrel::engine
