// One HTTP exchange over libcurl for the AWS calls, bounded by the context's
// deadline and an upper limit, and abandoned as soon as the context is cancelled.
#pragma once

#include <chrono>
#include <string>

#include "aws/sigv4.h"
#include "base/context.h"
#include "base/error.h"

namespace ostrel::aws {

struct HttpCall {
  std::string Method = "GET";
  std::string URL;
  HeaderList Headers;
  std::string Body;
};

struct HttpReply {
  long Status = 0;
  HeaderList Headers;  // names as received
  std::string Body;

  // First header of that name (case-insensitive), or empty.
  std::string Header(std::string_view name) const;
};

// Transport failures are errors; any HTTP status is a reply. Redirects are
// not followed: a signed request must not be replayed elsewhere.
Result<HttpReply> Exchange(const Context& ctx, const HttpCall& call, std::chrono::milliseconds limit);

}  // namespace ostrel::aws
