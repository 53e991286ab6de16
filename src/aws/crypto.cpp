/*
 * Thin adapters that give the program's own digest functions the names and hex forms used within
 * this namespace.
 */
#include "aws/crypto.h"

#include "base/hex.h"
#include "base/sha1.h"
#include "base/sha256.h"

namespace ostrel::aws {

std::string Sha256(std::string_view data) { return Sha256Digest(data); }

std::string Sha256Hex(std::string_view data) { return HexLower(Sha256Digest(data)); }

std::string Sha1Hex(std::string_view data) { return HexLower(Sha1Digest(data)); }

// The ostrel:: qualifier is needed: unqualified, the name would find this function and recurse
// forever.
std::string HmacSha256(std::string_view key, std::string_view data) { return ostrel::HmacSha256(key, data); }

}  // namespace ostrel::aws
