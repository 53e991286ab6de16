// SHA-1 (FIPS 180-4) of our own, for names that other tools chose to derive
// with it (the AWS SSO token cache); never for anything that must resist an
// attacker.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Raw 20-byte digest of `data`.
std::string Sha1Digest(std::string_view data);

}  // namespace ostrel
