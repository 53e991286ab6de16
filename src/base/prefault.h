// Mapping the pages of a large buffer about to be filled in one call, rather
// than one page fault each as the writes reach them. Where faults are dear
// (a virtual machine that traps each one), that is most of the cost of
// filling megabytes. Best effort: a kernel without it, or a buffer too small
// to matter, is left alone, and the buffer's contents never change.
#pragma once

#include <cstddef>

namespace ostrel {

void PrefaultForWrite(void* begin, size_t size);

}  // namespace ostrel
