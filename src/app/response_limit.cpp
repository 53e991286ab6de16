/*
 * Reads the limit from the environment it is given; a malformed value yields an error that names
 * the variable and quotes what it held.
 */
#include "app/response_limit.h"

#include <string>

#include "base/byte_size.h"
#include "base/quote.h"
#include "http/client.h"

namespace ostrel::app {

Result<uint64_t> MaxResponseBytes(const Environment& env) {
  auto value = NonEmpty(env, kMaxResponseBytesVar);
  if (!value) return http::DefaultMaxResponseBytes();
  auto bytes = ParseByteCount(*value);
  if (!bytes) {
    return Fail(std::string(kMaxResponseBytesVar) + ": " + Quote(*value) +
                " is not a whole number of bytes (decimal digits, 1 to 2^62)");
  }
  return *bytes;
}

}  // namespace ostrel::app
