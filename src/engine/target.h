// Where a request of a granted leaf goes: the one path from path values and a
// query to a URL, shared by plain leaves and every request an action sends,
// so that dot segments, restrictions and the base URL are checked alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "engine/descriptor.h"
#include "engine/runtime.h"
#include "http/url.h"
#include "json/value.h"

namespace ostrel::engine {

// Refuses empty, "." and ".." path values, applies the restrictions, then
// joins the base URL (its display form when `dry`), the filled path and the
// query.
Result<std::string> RequestURL(runtime& rt, const Context& ctx, bool dry, const opDescriptor& d,
                               const std::vector<std::string>& pathValues, const http::QueryParams& query);

// Compact JSON of a body; an encoder failure is an internal coded error.
Result<std::string> EncodeBody(const json::Object& body);

// A request ready to send or to show.
struct PreparedRequest {
  std::string method;
  std::string url;
  std::optional<std::string> body;
  std::string content_type;
};

}  // namespace ostrel::engine
