// Sending one request of a mounted surface: base URL, credentials, the call
// itself and the classification of its answer; or, in a dry run, the request
// printed with its secrets replaced.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "engine/runtime.h"
#include "http/message.h"
#include "json/value.h"

namespace ostrel::engine {

// The base URL of a request: the normalised text, the display form
// "{base-url:<chain>}" for a dry run, or the chain resolved once per process.
Result<std::string> baseForRequest(runtime& rt, const Context& ctx, bool dry);

// First non-empty value of the chain; failures are internal coded errors.
Result<std::string> resolveChain(const runtime& rt, const Context& ctx, const policy::ValueChain& chain);

// Applies the credential to the request (header or query parameters).
Status authorize(const runtime& rt, const Context& ctx, http::Request& request);

// The SHA-256 (hex) of a request to `url` as authorize sends it: the URL with
// its user-info and any credential query parameters, and the credential
// header. Resolved as a request would resolve it, with the same failures; the
// credential itself never leaves this function.
Result<std::string> CredentialDigest(const runtime& rt, const Context& ctx, const std::string& url);

struct Captured {
  std::optional<json::Value> decoded;  // absent for an empty body
  std::string raw;
  std::string status_line;
  http::Headers headers;  // the response's
};

// Sends the request and classifies the answer; `body` absent means none.
Result<Captured> fireCapture(const runtime& rt, const Context& ctx, const std::string& method, const std::string& url,
                             const std::string& contentType, const std::optional<http::Body>& body);

// The output name and the query a response will be rendered with, checked
// before the request is sent: an unknown name or a query that does not
// compile is a user error with the renderer's own text, and nothing goes out.
Status CheckRenderable(std::string_view query, std::string_view output);

// fireCapture, then the rendered response (or an "ok: " line) on `out`.
Status fire(const runtime& rt, const Context& ctx, const std::string& method, const std::string& url,
            const std::string& contentType, const std::optional<http::Body>& body, std::string_view query,
            std::string_view output, std::ostream& out);

// A plan object (a dry run's request, an action's steps) written like a
// response, in the --output format.
Status renderPlanJSON(const json::Value& plan, std::string_view output, std::ostream& out);

// The plan of one request with credentials replaced by "<redacted>": a body
// that is JSON shown decoded, a form by its preview.
Status renderDryRun(const runtime& rt, const std::string& method, const std::string& url,
                    const std::optional<json::Value>& body, const std::string& contentType,
                    const std::optional<json::Object>& preview, std::string_view output, std::ostream& out);

// The URL as a dry run shows it: query credentials appended as "<redacted>".
std::string previewURL(const runtime& rt, const std::string& url);

}  // namespace ostrel::engine
