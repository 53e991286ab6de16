#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ostrel {

// getrandom needs no set-up and no file descriptor, and blocks only until the
// kernel's pool is first seeded.
Status RandomBytes(void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("rand: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace ostrel
