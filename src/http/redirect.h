// The redirect rule: which redirects are followed and what the next request
// of the chain carries. Pure functions, so the rule is testable without a server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/message.h"

namespace ostrel::http {

// What the caller counts as a credential, so it is never sent to another origin.
struct Credentials {
  std::string header;                     // e.g. "Authorization", "X-Api-Key"; may be empty
  std::vector<std::string> query_params;  // e.g. {"api_key"}
};

inline constexpr int kMaxRedirects = 10;

// 301, 302, 303, 307 and 308.
bool IsRedirectStatus(int status);

// The request to send after `current` was answered by `status` with the
// absolute target `target`. `first_method` is the method of the chain's first
// request and `hops` the number of redirects already followed.
//
// A chain that did not start with GET or HEAD is never followed: changing the
// method or replaying a body of a mutating verb at another address must not
// happen silently. An https request is never followed to plain http, and a
// target on another origin gets neither the credential header nor the
// credential query parameters.
Result<Request> NextRequest(const Request& current, std::string_view first_method, int status,
                            const std::string& target, int hops, const Credentials& credentials);

}  // namespace ostrel::http
