#include "local/sha256.h"

// The digest functions below are the direct ones that OpenSSL 3 marks as
// deprecated in favour of EVP. EVP would first load the configuration and
// activate the default provider: about 0.5 ms on every run, for the one small
// cache key a run hashes. These compute the same SHA-256 with no set-up.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "base/hex.h"

namespace ostrel::local {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, bytes.data(), bytes.size());
  SHA256_Final(digest, &ctx);
  return HexLower(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace ostrel::local
