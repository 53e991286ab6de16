/*
 * Reads the bound through `NonEmpty`, so that an unset and an empty variable both fall back to the
 * compiled-in number, while text that `ParseByteCount` turns down comes back as a user error
 * quoting what was typed.
 */
#include "engine/collect_bytes.h"

#include <string>

#include "base/byte_size.h"
#include "base/quote.h"
#include "engine/errors.h"

namespace ostrel::engine {

Result<uint64_t> MaxCollectBytes(const Environment& env) {
  auto value = NonEmpty(env, kMaxCollectBytesVar);
  if (!value) return static_cast<uint64_t>(OSTREL_MAX_COLLECT_BYTES);
  auto bytes = ParseByteCount(*value);
  if (!bytes) {
    return std::unexpected(UserError(Error::New(std::string(kMaxCollectBytesVar) + ": " + Quote(*value) +
                                                " is not a whole number of bytes (decimal digits, 1 to 2^62)"),
                                     "set it to a size in bytes, or unset it for the build's default"));
  }
  return *bytes;
}

}  // namespace ostrel::engine
