#include "http/request_error.h"

#include <memory>

namespace ostrel::http {

Error NewRequestError(FailureKind kind, std::string text) {
  return Error::FromNode(std::make_shared<RequestError>(kind, std::move(text)));
}

const RequestError* AsRequestError(const Error& err) { return err.As<RequestError>(); }

}  // namespace ostrel::http
