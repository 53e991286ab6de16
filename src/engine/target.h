// Where a request of a granted leaf goes and what it carries: the one road
// from a bound input to a request, shared by plain leaves and every request
// an action sends, so that dot segments, restrictions, the base URL and the
// body are checked and built alike. Each edge binds its own input (a leaf
// from its command line, an action from its resolved `args`); nothing here
// knows where the values came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "engine/descriptor.h"
#include "engine/runtime.h"
#include "http/body.h"
#include "http/url.h"
#include "json/value.h"

namespace ostrel::engine {

// One field of a multipart form as bound: its text, or for a file field the
// path of the file to send.
struct FormField {
  std::string name;
  std::string value;
  bool file = false;
};

// What one request of a granted leaf is made from.
struct RequestInput {
  std::vector<std::string> path_values;  // in the leaf's path order
  http::QueryParams query;               // the parameters set, as text
  // The JSON body: its members bound one by one, or a file whose JSON object
  // is the whole body in their place (read only once the URL has passed its
  // checks). An empty body is not sent.
  json::Object body;
  std::optional<std::string> body_file;
  std::vector<std::string> required_members;  // the body must hold these
  // Set: a multipart form of these fields is sent instead of a JSON body.
  std::optional<std::vector<FormField>> form;
};

// A request ready to send or to show.
struct PreparedRequest {
  std::string method;
  std::string url;
  std::optional<http::Body> body;
  std::string content_type;                  // "application/json" unless a form; sent only with a body
  std::optional<json::Object> form_preview;  // a form's fields as a dry run shows them
};

// Refuses empty, "." and ".." path values, applies the restrictions, then
// joins the base URL (its display form when `dry`), the filled path and the
// query.
Result<std::string> RequestURL(runtime& rt, const Context& ctx, bool dry, const opDescriptor& d,
                               const std::vector<std::string>& pathValues, const http::QueryParams& query);

// The request `input` stands for: its URL (RequestURL), then its body: the
// form when there is one (a dry run reads no file and keeps a preview), else
// the leaf's fixed body, else the bound members. Faults of the form or the
// members are user errors.
Result<PreparedRequest> AssembleRequest(runtime& rt, const Context& ctx, bool dry, const opDescriptor& d,
                                        const RequestInput& input);

// Compact JSON of a body; an encoder failure is an internal coded error.
Result<std::string> EncodeBody(const json::Object& body);

}  // namespace ostrel::engine
