// Bytes from the kernel's random source, for identifiers and boundaries that
// must not be guessed.
#pragma once

#include <cstddef>

#include "base/error.h"

namespace ostrel {

// Fills `size` bytes at `out`; fails with the system's reason.
Status RandomBytes(void* out, size_t size);

}  // namespace ostrel
