/*
 * Chains the shared digest and hex helpers, keeping no state.
 */
#include "local/sha256.h"

#include "base/hex.h"
#include "base/sha256.h"

namespace ostrel::local {

std::string Sha256Hex(std::string_view bytes) { return HexLower(Sha256Digest(bytes)); }

}  // namespace ostrel::local
