/*
 * Builds a new client on each call, carrying the given timeout and the build's reply cap.
 */
#include "aws/service_client.h"

namespace ostrel::aws {

http::Client ServiceClient(std::chrono::milliseconds limit) {
  http::ClientOptions options;
  options.timeout = limit;
  options.max_response_bytes = OSTREL_AWS_MAX_REPLY_BYTES;
  return http::Client(options);
}

}  // namespace ostrel::aws
