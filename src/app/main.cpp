#include <cstdio>
#include <cstring>

#include "build_config.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ostrel-kdl-write version %s\n", ostrel::build::kVersion);
    return 0;
  }
  std::fprintf(stderr, "ostrel-kdl-write: no surfaces are mounted in this build yet\n");
  return 1;
}
