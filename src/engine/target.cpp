#include "engine/target.h"

#include "base/quote.h"
#include "engine/errors.h"
#include "engine/fire.h"
#include "engine/omit.h"
#include "engine/request.h"
#include "engine/restrict.h"
#include "http/url.h"
#include "json/encode.h"

namespace ostrel::engine {

namespace {

// "." and ".." would be read as dot segments by servers and proxies and reach
// another operation, past any restriction on the segment they fill. An empty
// value leaves an empty segment ("/labels/" or "/repos//issues"), which
// servers that fold slashes or ignore a trailing one read as another
// operation too.
Status RefuseSegmentsThatNameNothing(const opDescriptor& d, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size() && i < d.PathParams.size(); ++i) {
    std::string what;
    if (values[i].empty()) {
      what = " is empty";
    } else if (values[i] == "." || values[i] == "..") {
      what = " is a dot segment";
    } else {
      continue;
    }
    auto cause = Error::New(d.Leaf + ": path argument " + d.PathParams[i] + "=" + Quote(values[i]) + what +
                            " and cannot name a path element");
    return std::unexpected(UserError(cause, "supply exactly the path parameters this verb names"));
  }
  return {};
}

}  // namespace

Result<std::string> RequestURL(runtime& rt, const Context& ctx, bool dry, const opDescriptor& d,
                               const std::vector<std::string>& pathValues, const http::QueryParams& query) {
  if (auto ok = RefuseSegmentsThatNameNothing(d, pathValues); !ok) return std::unexpected(ok.error());
  if (auto ok = checkRestrictions(rt.restrict, d.PathParams, pathValues); !ok) return std::unexpected(ok.error());
  auto base = baseForRequest(rt, ctx, dry);
  if (!base) return base;
  std::string url = std::move(*base) + http::FillPath(d.Path, pathValues);
  if (!query.empty()) url += "?" + http::EncodeQuery(query);
  return url;
}

Result<PreparedRequest> AssembleRequest(runtime& rt, const Context& ctx, bool dry, const opDescriptor& d,
                                        const RequestInput& input) {
  auto url = RequestURL(rt, ctx, dry, d, input.path_values, input.query);
  if (!url) return std::unexpected(url.error());
  PreparedRequest request{d.Method, std::move(*url), std::nullopt, "application/json", std::nullopt};
  if (input.form) {
    auto form = assembleMultipart(*input.form, dry);
    if (!form) return std::unexpected(UserError(form.error(), "check the form flag values"));
    request.body = std::move(form->body);
    request.content_type = std::move(form->content_type);
    request.form_preview = std::move(form->preview);
    return request;
  }
  // A fixed body is the whole body: members bound by an action are not sent.
  if (d.FixedBody) {
    auto encoded = EncodeBody(*d.FixedBody);
    if (!encoded) return std::unexpected(encoded.error());
    request.body = std::move(*encoded);
    return request;
  }
  auto members = bodyMembers(input, d.BodyFlags);
  if (!members) return std::unexpected(UserError(members.error(), "check the body flag values"));
  if (members->empty()) return request;  // no members, no body
  if (auto ok = checkOmittedMembers(d, *members); !ok) return std::unexpected(ok.error());
  auto body = encodeMembers(std::move(*members));
  if (!body) return std::unexpected(UserError(body.error(), "check the body flag values"));
  request.body = std::move(*body);
  return request;
}

Result<std::string> EncodeBody(const json::Object& body) {
  auto encoded = json::Encode(json::Value(body));
  if (!encoded) return std::unexpected(InternalError(encoded.error()));
  return encoded;
}

}  // namespace ostrel::engine
