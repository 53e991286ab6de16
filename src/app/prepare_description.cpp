// Build step for the embedded pairs: ostrel-prepare-description IN OUT
//
// A Swagger 2.0 description is upgraded to OpenAPI 3 here, once, rather than
// at every start of the program; the loader reads the result as the same
// spec. Any other description, and one whose upgrade fails, is copied as it
// is, so the program still reports its fault when it starts.
#include <cstdio>

#include "base/file.h"
#include "local/fs.h"
#include "openapi/spec.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ostrel-prepare-description IN OUT\n");
    return 2;
  }
  auto raw = ostrel::ReadFile(argv[1]);
  if (!raw) {
    std::fprintf(stderr, "ostrel-prepare-description: %s\n", raw.error().Text().c_str());
    return 1;
  }
  auto upgraded = ostrel::openapi::UpgradedSwagger2Text(*raw);
  auto written = ostrel::local::WriteFileAtomic(argv[2], upgraded ? *upgraded : *raw);
  if (!written) {
    std::fprintf(stderr, "ostrel-prepare-description: %s\n", written.error().Text().c_str());
    return 1;
  }
  return 0;
}
