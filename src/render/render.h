// Turning a raw JSON response into what the user sees: decode, project with an
// optional JMESPath query, render in one of the output formats.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace ostrel::render {

// An empty or all-blank `raw` renders as nothing, whatever the query and the
// output name. `output` is one of kValidOutputs or empty (yaml). Errors begin
// with "respfmt: ".
Result<std::string> Render(std::string_view raw, std::string_view query, std::string_view output);

// What Render refuses whatever the response holds: an unknown output name and
// a query that does not compile, with the texts Render itself would give.
// Checked before a request is sent, so that a typo costs nothing: a request
// that went out is never sent again, and a retried write would be a duplicate.
Status CheckRenderable(std::string_view query, std::string_view output);

// Render for a body already decoded: the output name is checked, the query
// applied and the value written. Callers that decoded the body themselves use
// it to avoid decoding twice.
Result<std::string> RenderDecoded(json::Value value, std::string_view query, std::string_view output);

// A body decoded for rendering with a query: the whole value, or already
// the query's result when the query projects the elements of a top-level
// list one by one ([?cond].expr, [*].expr): the list is then decoded and
// searched one element at a time and never held whole, so a large listing
// costs little more memory than its text.
struct Decoded {
  json::Value value;
  bool searched = false;  // `value` is the query's result
};

// Fails with the decoder's own error when `raw` is not JSON. A query that
// does not compile is left to rendering to report.
Result<Decoded> DecodeFor(std::string_view raw, std::string_view query);

// RenderDecoded of what DecodeFor gave for the same query.
Result<std::string> RenderDecoded(Decoded decoded, std::string_view query, std::string_view output);

}  // namespace ostrel::render
