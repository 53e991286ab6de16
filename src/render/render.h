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

// Render for a body already decoded: the output name is checked, the query
// applied and the value written. Callers that decoded the body themselves use
// it to avoid decoding twice.
Result<std::string> RenderDecoded(json::Value value, std::string_view query, std::string_view output);

}  // namespace ostrel::render
