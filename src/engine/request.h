// Turning a leaf invocation's arguments and flags into the parts of one HTTP
// request: the path, the query string and the body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/invocation.h"
#include "engine/field_flag.h"
#include "http/body.h"
#include "http/url.h"
#include "json/value.h"

namespace ostrel::engine {

// The text form of a set flag, for a query string or the argument gate.
std::string stringifyFlag(const cli::Invocation& inv, const fieldFlag& flag);

// The typed JSON value of a set body flag.
json::Value flagValue(const cli::Invocation& inv, const fieldFlag& flag);

// The set query flags as parameters, in flag order.
http::QueryParams InvocationQuery(const cli::Invocation& inv, const std::vector<fieldFlag>& flags);

// "" or "?" + the set query flags, sorted by name and form-encoded.
std::string assembleQuery(const cli::Invocation& inv, const std::vector<fieldFlag>& flags);

// The members of the request body, from --body-file or from the set body flags.
Result<json::Object> bodyObject(const cli::Invocation& inv, const std::vector<fieldFlag>& flags);

// Compact JSON of the body object, or no body when there are no body flags or
// the object is empty. Required members must be present.
Result<std::optional<std::string>> assembleBody(const cli::Invocation& inv, const std::vector<fieldFlag>& flags);

// What a dry run shows of a body or a form: secret members replaced by
// "<redacted>".
void RedactSecrets(json::Object& shown, const std::vector<fieldFlag>& flags);

struct MultipartBody {
  std::optional<http::Body> body;      // absent for a dry run; files are read while it is sent
  std::string content_type;             // "multipart/form-data[; boundary=...]"
  std::optional<json::Object> preview;  // present for a dry run
};

// A multipart form of the set form flags; a dry run reads no files and only
// previews what would be sent ("@path" for files). A file must be a regular
// file: it is opened here and streamed from disk when the form is sent.
Result<MultipartBody> assembleMultipart(const cli::Invocation& inv, const std::vector<fieldFlag>& flags, bool dryRun);

}  // namespace ostrel::engine
