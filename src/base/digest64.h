// A fast 64-bit digest of bytes, to tell whether a file still holds what it
// held when something was derived from it. Not for secrets nor against
// forgery: it is a hash of the XXH64 family, which reads several gigabytes a
// second, so that checking a description of megabytes costs a fraction of
// loading it.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel {

uint64_t Digest64(std::string_view data);

}  // namespace ostrel
