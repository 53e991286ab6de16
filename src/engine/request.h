// The body of one request from its bound input: the JSON members (or the file
// that holds them all) and the multipart form. What a dry run shows of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/field_flag.h"
#include "engine/target.h"
#include "http/body.h"
#include "json/value.h"

namespace ostrel::engine {

// The members of the request body: the bound members, or the JSON object of
// the body file (exclusive with them: `flags` name the first one set). A
// required member must be present.
Result<json::Object> bodyMembers(const RequestInput& input, const std::vector<fieldFlag>& flags);

// Compact JSON of the body members, the bytes sent.
Result<std::string> encodeMembers(json::Object members);

// What a dry run shows of a body or a form: secret members replaced by
// "<redacted>".
void RedactSecrets(json::Object& shown, const std::vector<fieldFlag>& flags);

struct MultipartBody {
  std::optional<http::Body> body;      // absent for a dry run; files are read while it is sent
  std::string content_type;             // "multipart/form-data[; boundary=...]"
  std::optional<json::Object> preview;  // present for a dry run
};

// A multipart form of the fields; a dry run reads no files and only previews
// what would be sent ("@path" for files). A file must be a regular file: it is
// opened here and streamed from disk when the form is sent.
Result<MultipartBody> assembleMultipart(const std::vector<FormField>& form, bool dryRun);

}  // namespace ostrel::engine
