#include "engine/fire.h"

#include "base/control_escape.h"
#include "base/excerpt.h"
#include "base/hex.h"
#include "base/secret_mask.h"
#include "base/sha256.h"
#include "base/strings.h"
#include "engine/errors.h"
#include "guard/coded_error.h"
#include "http/request_error.h"
#include "http/url.h"
#include "jmespath/jmespath.h"
#include "json/encode.h"
#include "json/parse.h"
#include "local/base64.h"
#include "openapi/specverb.h"
#include "render/render.h"

namespace ostrel::engine {

namespace {

constexpr char kResolveHint[] =
    "check the value provider address and credentials, or register the provider via specverb.Config.Providers";

Error Upstream(Error cause, std::string_view hint) {
  return guard::NewCoded(guard::code::kUpstream, guard::kind::kUpstreamFailed, std::move(cause), hint);
}

// A credential that could end a header line or a C string would let a secret
// rewrite the request; it is refused rather than sent.
Status CheckCredential(const std::string& value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return std::unexpected(InternalError(Error::New("credential holds a line break or NUL byte; refusing to send it"),
                                    kResolveHint));
  }
  return {};
}

// A query that builds more than the bound on evaluation is the caller's to
// narrow; every other rendering failure is a fault of the response.
Error RenderFailure(Error cause) {
  if (jmespath::IsBudgetExceeded(cause)) return UserError(std::move(cause), "narrow the --query to what you need");
  return InternalError(std::move(cause), "the response was not valid JSON");
}

// A password in the base URL is a credential too: libcurl sends the user-info
// as Basic authorization. Its written and decoded forms and the header's
// Base64 are what a server could echo back.
void MaskUserInfo(std::string_view url) {
  std::string_view info = http::UserInfo(url);
  if (info.empty()) return;
  ProcessSecrets().Add(info);
  ProcessSecrets().Add(PercentDecodeLenient(info));
  size_t colon = info.find(':');
  std::string user = PercentDecodeLenient(info.substr(0, colon));
  std::string password;
  if (colon != std::string_view::npos) {
    ProcessSecrets().Add(info.substr(colon + 1));
    password = PercentDecodeLenient(info.substr(colon + 1));
    ProcessSecrets().Add(password);
  }
  ProcessSecrets().Add(local::Base64Encode(user + ":" + password));
}

// An error answer is quoted in the message, and so in the audit line, up to
// this many bytes.
size_t QuotedBodyBytes() { return OSTREL_MAX_QUOTED_BODY_BYTES; }

http::Credentials CredentialsOf(const policy::Auth& auth) {
  http::Credentials c;
  c.header = auth.Header;
  for (const auto& p : auth.Params) c.query_params.push_back(p.Name);
  return c;
}

}  // namespace

Wrapper IdentityWrapper() {
  return [](guard::VerbSpec spec) { return spec.action; };
}

Result<std::string> resolveChain(const runtime& rt, const Context& ctx, const policy::ValueChain& chain) {
  auto value = policy::ResolveFirst(ctx, rt.providers, policy::SourcesOf(chain));
  if (!value) return std::unexpected(InternalError(value.error(), kResolveHint));
  return value;
}

Result<std::string> baseForRequest(runtime& rt, const Context& ctx, bool dry) {
  if (rt.baseURLValue.IsZero()) return rt.baseURL;
  if (dry) return "{base-url:" + rt.baseURLValue.String() + "}";
  std::call_once(rt.baseURLOnce, [&] {
    auto value = resolveChain(rt, ctx, rt.baseURLValue);
    if (value) {
      rt.baseURLVal = http::NormalizeBaseURL(*value);
      MaskUserInfo(rt.baseURLVal);
    } else {
      rt.baseURLErr = value.error();
    }
  });
  if (rt.baseURLErr) return std::unexpected(rt.baseURLErr);
  return rt.baseURLVal;
}

Status authorize(const runtime& rt, const Context& ctx, http::Request& request) {
  if (rt.auth.Scheme == "query-param") {
    http::QueryParams params;
    for (const auto& p : rt.auth.Params) {
      auto value = resolveChain(rt, ctx, p.Value);
      if (!value) return std::unexpected(value.error());
      // As resolved, and as the query carries it.
      ProcessSecrets().Add(*value);
      ProcessSecrets().Add(http::QueryEscape(*value));
      params.emplace_back(p.Name, std::move(*value));
    }
    auto url = http::SetQueryParams(request.url, params);
    if (!url) return std::unexpected(InternalError(url.error()));
    request.url = std::move(*url);
    return {};
  }
  if (rt.auth.Scheme.empty()) return {};
  auto value = resolveChain(rt, ctx, rt.auth.Value);
  if (!value) return std::unexpected(value.error());
  ProcessSecrets().Add(*value);
  if (auto ok = CheckCredential(*value); !ok) return ok;
  http::SetHeader(request.headers, http::CanonicalHeaderName(rt.auth.Header), rt.auth.Prefix + *value);
  return {};
}

Result<std::string> CredentialDigest(const runtime& rt, const Context& ctx, const std::string& url) {
  http::Request request;
  request.url = url;
  if (auto ok = authorize(rt, ctx, request); !ok) return std::unexpected(ok.error());
  // Every piece is framed by its length, so no two credentials read alike.
  std::string material;
  auto add = [&material](std::string_view piece) {
    material += std::to_string(piece.size());
    material += ':';
    material += piece;
  };
  add(request.url);  // its user-info, and the query parameters a query-param scheme added
  for (const auto& header : request.headers) {
    add(header.name);
    add(header.value);
  }
  return Sha256Hex(material);
}

namespace {

// fireCapture without the decoding: the body as it came.
Result<Captured> SendRequest(const runtime& rt, const Context& ctx, const std::string& method, const std::string& url,
                             const std::string& contentType, const std::optional<http::Body>& body) {
  http::Request request;
  request.method = method;
  request.url = url;
  // Messages show the URL without a password the base URL may carry.
  const std::string shown = http::WithoutUserInfo(url);
  request.display_url = shown;
  request.body = body;
  if (auto ok = authorize(rt, ctx, request); !ok) return std::unexpected(ok.error());
  if (body) http::SetHeader(request.headers, "Content-Type", contentType);

  auto response = rt.client->Do(ctx, request, CredentialsOf(rt.auth));
  if (!response) {
    auto* failure = http::AsRequestError(response.error());
    if (failure && failure->Kind() == http::FailureKind::kInvalidRequest) {
      return std::unexpected(InternalError(response.error()));
    }
    if (failure && failure->Kind() == http::FailureKind::kResponseTooLarge) {
      return std::unexpected(Upstream(response.error(), "the response was larger than the response size limit"));
    }
    // The refusal to replay a mutating verb elsewhere is this layer's rule.
    if (failure && failure->Kind() == http::FailureKind::kMutatingRedirect) {
      return std::unexpected(Upstream(Error::Prefix(std::string(openapi::kSpecverbPrefix), response.error()), "the API was unreachable"));
    }
    return std::unexpected(Upstream(response.error(), "the API was unreachable"));
  }
  std::string statusLine = response->StatusLine();
  if (response->status >= 400) {
    // Quoted in part: a body of any size would make a message and an audit
    // line of that size. The cut keeps no piece of a credential the body
    // echoes, which the printed and logged forms then mask whole.
    auto text = method + " " + shown + " -> " + statusLine + ": " +
                Excerpt(TrimSpace(response->body), QuotedBodyBytes(), &ProcessSecrets());
    return std::unexpected(Upstream(Error::New(std::move(text)), "the API rejected the request"));
  }
  return Captured{std::nullopt, std::move(response->body), std::move(statusLine), std::move(response->headers)};
}

}  // namespace

Result<Captured> fireCapture(const runtime& rt, const Context& ctx, const std::string& method, const std::string& url,
                             const std::string& contentType, const std::optional<http::Body>& body) {
  auto captured = SendRequest(rt, ctx, method, url, contentType, body);
  if (!captured || TrimSpace(captured->raw).empty()) return captured;
  auto decoded = json::Parse(captured->raw);
  if (!decoded) return std::unexpected(InternalError(decoded.error(), "the response was not valid JSON"));
  captured->decoded = std::move(*decoded);
  return captured;
}

Status CheckRenderable(std::string_view query, std::string_view output) {
  if (auto ok = render::CheckRenderable("", output); !ok) {
    return std::unexpected(UserError(ok.error(), "use one of the output names listed; nothing was sent"));
  }
  if (auto ok = render::CheckRenderable(query, ""); !ok) {
    return std::unexpected(UserError(ok.error(), "fix the --query expression; nothing was sent"));
  }
  return {};
}

Status fire(const runtime& rt, const Context& ctx, const std::string& method, const std::string& url,
            const std::string& contentType, const std::optional<http::Body>& body, std::string_view query,
            std::string_view output, std::ostream& out) {
  auto captured = SendRequest(rt, ctx, method, url, contentType, body);
  if (!captured) return std::unexpected(captured.error());
  // An empty body renders as nothing whatever the query and output name.
  Result<std::string> rendered = std::string();
  if (!TrimSpace(captured->raw).empty()) {
    // Decoded once, for the query: a query over the elements of a large
    // listing is answered without holding the listing's values whole.
    auto decoded = render::DecodeFor(captured->raw, query);
    if (!decoded) return std::unexpected(InternalError(decoded.error(), "the response was not valid JSON"));
    std::string().swap(captured->raw);  // not needed any more: freed before rendering
    rendered = render::RenderDecoded(std::move(*decoded), query, output);
  }
  if (!rendered) return std::unexpected(RenderFailure(rendered.error()));
  if (rendered->empty()) {
    // The reason phrase is the server's text: shown, never obeyed, and with
    // any credential it echoes masked.
    out << EscapeControls(ProcessSecrets().Apply("ok: " + method + " " + http::WithoutUserInfo(url) + " -> " +
                                                 captured->status_line)) +
               "\n";
  } else {
    out << *rendered;
  }
  out.flush();
  return {};
}

std::string previewURL(const runtime& rt, const std::string& url) {
  if (rt.auth.Scheme != "query-param" || rt.auth.Params.empty()) return url;
  std::string out = url;
  out += url.find('?') != std::string::npos ? "&" : "?";
  for (size_t i = 0; i < rt.auth.Params.size(); ++i) {
    if (i) out += "&";
    out += rt.auth.Params[i].Name + "=<redacted>";
  }
  return out;
}

Status renderDryRun(const runtime& rt, const std::string& method, const std::string& url,
                    const std::optional<json::Value>& body, const std::string& contentType,
                    const std::optional<json::Object>& preview, std::string_view output, std::ostream& out) {
  json::Object headers;
  if (!rt.auth.Header.empty()) headers.Set(rt.auth.Header, rt.auth.Prefix + "<redacted>");
  if (body || preview) headers.Set("Content-Type", contentType);
  json::Object plan;
  plan.Set("method", method);
  plan.Set("url", previewURL(rt, url));
  plan.Set("headers", std::move(headers));
  if (preview) {
    plan.Set("body", *preview);
  } else if (body) {
    plan.Set("body", *body);
  }
  return renderPlanJSON(json::Value(std::move(plan)), output, out);
}

Status renderPlanJSON(const json::Value& plan, std::string_view output, std::ostream& out) {
  // Through the encoder, as a response would come: it replaces invalid UTF-8.
  auto encoded = json::Encode(plan);
  if (!encoded) return std::unexpected(InternalError(encoded.error()));
  auto rendered = render::Render(*encoded, "", output);
  if (!rendered) return std::unexpected(InternalError(rendered.error()));
  out << *rendered;
  out.flush();
  return {};
}

}  // namespace ostrel::engine
