#include <string>
#include <vector>

#include "app/embedded_pairs.h"
#include "app/entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return ostrel::app::Run(args, ostrel::app::EmbeddedPairs(), ostrel::app::BuildVersion());
}
