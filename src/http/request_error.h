// Failures of one exchange, classified so callers can tell a request that
// could not be built from one the network or the server's redirect refused.
#pragma once

#include <string>

#include "base/error.h"

namespace ostrel::http {

enum class FailureKind {
  kInvalidRequest,   // bad method, URL or header: nothing was sent
  kTransport,        // connection, TLS, protocol or read failure
  kTimeout,          // the client's whole-exchange limit ran out
  kCancelled,        // the caller's context was cancelled or its deadline passed
  kRedirectRefused,  // a redirect the rules do not allow following
  kMutatingRedirect,  // a redirect of a chain that began with neither GET nor HEAD: never followed
  kResponseTooLarge,  // the decoded response body passed the client's size limit
};

class RequestError final : public ErrorNode {
 public:
  RequestError(FailureKind kind, std::string text) : ErrorNode(std::move(text), Error()), kind_(kind) {}
  FailureKind Kind() const { return kind_; }

 private:
  FailureKind kind_;
};

Error NewRequestError(FailureKind kind, std::string text);
// The kind of the first RequestError in the chain, if any.
const RequestError* AsRequestError(const Error& err);

}  // namespace ostrel::http
