// A libcurl client that sends one request at a time. It knows no policy: the
// caller builds the request and says which header and query parameters hold
// credentials; the client applies the redirect rule (redirect.h), the
// whole-exchange limit, the response size limit and the caller's
// cancellation context.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "http/message.h"
#include "http/redirect.h"

namespace ostrel::http {

// The build's limit on a decoded response body (OSTREL_MAX_RESPONSE_BYTES).
uint64_t DefaultMaxResponseBytes();

struct ClientOptions {
  // Bounds the whole exchange: connecting, every redirect hop and reading the
  // response. Zero means no limit of the client's own (the context may still
  // carry one).
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // Honour the usual proxy variables (http_proxy, https_proxy, no_proxy),
  // as command-line HTTP tools do; off means always connect directly.
  bool proxy_from_environment = true;
  // Sent as User-Agent when not empty.
  std::string user_agent;
  // The largest decoded response body kept, in bytes: past it the request
  // fails as it is received (http/capped_body.h), whatever the server
  // announced or however well its body compresses.
  uint64_t max_response_bytes = DefaultMaxResponseBytes();
};

// Do is virtual so callers' tests can answer requests without a network.
// Requests one after another reuse the connection of the one before when
// they go to the same origin: the client keeps the handle of its last
// request, and libcurl its connections (and DNS and TLS session caches) in
// it.
class Client {
 public:
  explicit Client(ClientOptions options = {});
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends `request`, following redirects as the rule allows, and returns the
  // final response whatever its status. Failures are RequestError values
  // (request_error.h); their text quotes the request's display URL.
  virtual Result<Response> Do(const Context& ctx, const Request& request,
                              const Credentials& credentials = {}) const;


 private:
  // The handle of a finished request, taken by the next one (a request that
  // finds it taken makes its own); nullptr when there is none.
  void* TakeIdle() const;
  void KeepIdle(void* easy) const;

  ClientOptions options_;
  mutable std::mutex idle_mu_;
  mutable void* idle_ = nullptr;
};

}  // namespace ostrel::http
