// Build step for the embedded pairs:
//   ostrel-prepare-description IN OUT INDEX_OUT
//
// A Swagger 2.0 description is upgraded to OpenAPI 3 here, once, rather than
// at every start of the program; the loader reads the result as the same
// spec. Any other description, and one whose upgrade fails, is copied as it
// is, so the program still reports its fault when it starts.
//
// INDEX_OUT receives the prepared index of what OUT holds (openapi/
// prepared.h), with which the program finds one operation without reading
// the whole text. It is written only when the text loads and every operation
// reads through the index as it reads from the whole text; otherwise it is
// empty, and the program loads the text whole, reporting its fault if it has
// one.
#include <cstdio>
#include <string>

#include "base/file.h"
#include "local/fs.h"
#include "openapi/prepared.h"
#include "openapi/spec.h"

namespace {

int Failed(const ostrel::Error& error) {
  std::fprintf(stderr, "ostrel-prepare-description: %s\n", error.Text().c_str());
  return 1;
}

// The index of `text`, when it loads and the index agrees with it.
std::string IndexOf(const std::string& text, const char* source) {
  auto index = ostrel::openapi::PrepareIndex(text);
  if (!index) return "";
  if (auto agrees = ostrel::openapi::CheckPrepared(text, *index); !agrees) {
    // The index and the text would disagree: the program loads the text
    // whole instead, slower but right.
    std::fprintf(stderr, "ostrel-prepare-description: %s: no index embedded: %s\n", source,
                 agrees.error().Text().c_str());
    return "";
  }
  return std::move(*index);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ostrel-prepare-description IN OUT INDEX_OUT\n");
    return 2;
  }
  auto raw = ostrel::ReadFile(argv[1]);
  if (!raw) return Failed(raw.error());
  auto upgraded = ostrel::openapi::UpgradedSwagger2Text(*raw);
  const std::string& text = upgraded ? *upgraded : *raw;
  if (auto written = ostrel::local::WriteFileAtomic(argv[2], text); !written) return Failed(written.error());
  if (auto written = ostrel::local::WriteFileAtomic(argv[3], IndexOf(text, argv[1])); !written) {
    return Failed(written.error());
  }
  return 0;
}
