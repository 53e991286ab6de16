#include "http/redirect.h"

#include "http/request_error.h"
#include "http/url.h"

namespace ostrel::http {

namespace {

bool Follows(std::string_view method) { return method == "GET" || method == "HEAD"; }

Status CheckOriginChange(const Origin& from, const Origin& to, const std::string& target) {
  if (from.scheme == "https" && to.scheme != "https") {
    return Fail(NewRequestError(FailureKind::kRedirectRefused,
                                "refusing to follow a redirect from https to " + to.scheme + ": " + target));
  }
  return {};
}

void DropCredentials(Request& next, const Credentials& credentials) {
  if (!credentials.header.empty()) RemoveHeader(next.headers, credentials.header);
  RemoveHeader(next.headers, "Authorization");
  RemoveHeader(next.headers, "Cookie");
  if (!credentials.query_params.empty()) {
    next.url = StripQueryParams(next.url, credentials.query_params);
  }
}

// No prefix: the layer that chose to send the request names itself before it.
std::string MutatingRedirectMessage(std::string_view method, std::string_view target) {
  return "refusing to follow a " + std::string(method) + " redirect to " + std::string(target) +
         "; a mutating verb must not be silently downgraded";
}

}  // namespace

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<Request> NextRequest(const Request& current, std::string_view first_method, int status,
                            const std::string& target, int hops, const Credentials& credentials) {
  // A target resolved against a base URL with a password keeps it: messages
  // name the target without its user-info.
  const std::string shown = WithoutUserInfo(target);
  if (!Follows(first_method)) {
    return Fail(NewRequestError(FailureKind::kMutatingRedirect, MutatingRedirectMessage(first_method, shown)));
  }
  if (hops >= kMaxRedirects) {
    return Fail(NewRequestError(FailureKind::kRedirectRefused, "stopped after " + std::to_string(kMaxRedirects) +
                                                                   " redirects (next target " + shown + ")"));
  }
  auto from = OriginOf(current.url);
  auto to = OriginOf(target);
  if (!from || !to) {
    return Fail(NewRequestError(FailureKind::kRedirectRefused, "cannot follow a redirect to " + shown));
  }
  if (to->scheme != "http" && to->scheme != "https") {
    return Fail(NewRequestError(FailureKind::kRedirectRefused, "refusing to follow a redirect to " + shown));
  }
  if (auto ok = CheckOriginChange(*from, *to, shown); !ok) return std::unexpected(ok.error());

  Request next = current;
  next.url = target;
  next.display_url.clear();
  // A 307 or 308 repeats the request as it was; the others turn it into a
  // body-less GET (a HEAD stays a HEAD).
  if (status != 307 && status != 308) {
    if (next.method != "HEAD") next.method = "GET";
    next.body.reset();
    RemoveHeader(next.headers, "Content-Type");
  }
  if (*from != *to) DropCredentials(next, credentials);
  return next;
}

}  // namespace ostrel::http
