// The digests SigV4 signing and the SSO token cache need, over the program's
// own SHA-256 and SHA-1 (base/sha256.h, base/sha1.h).
#pragma once

#include <string>
#include <string_view>

namespace ostrel::aws {

// Raw 32-byte SHA-256 digest.
std::string Sha256(std::string_view data);
std::string Sha256Hex(std::string_view data);
// Raw 32-byte HMAC-SHA256 of `data` under `key`.
std::string HmacSha256(std::string_view key, std::string_view data);
// Lower-case hex SHA-1; names the files of the SSO token cache.
std::string Sha1Hex(std::string_view data);

}  // namespace ostrel::aws
