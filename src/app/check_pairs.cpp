// Build step for the embedded pairs:
//   ostrel-check-pairs POLICY DESCRIPTION INDEX OUT [POLICY DESCRIPTION INDEX OUT]...
// with the pairs in mount order; DESCRIPTION and INDEX are "-" for a pair
// that fetches, and INDEX is the description's prepared index (an empty file
// when the build could not prepare it).
//
// Builds each pair's surface from the bytes the program embeds, exactly as
// the program builds a deferred pair, every deferred part of it included,
// and writes to OUT the pair's `wrap` path (program name first, words
// separated by tabs) when it built and its path overlaps no other pair's, or
// nothing. The program leaves a pair with
// a path unbuilt until a command line reaches it; a pair without one (it
// fails, fetches, or its path is shared) mounts at start and reports its
// fault there, as it always did. So this step never fails the build over a
// pair, only over files it cannot read or write.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/pair_mount.h"
#include "app/providers.h"
#include "base/file.h"
#include "local/fs.h"
#include "policy/parse.h"

namespace {

using ostrel::app::EmbeddedPair;

struct PairFiles {
  std::string policy;
  std::optional<std::string> description;
  std::string index;
  std::string out;
};

// The `wrap` path of a policy that parses.
std::optional<std::vector<std::string>> WrapPath(const std::string& policy) {
  auto file = ostrel::policy::Parse(policy);
  if (!file) return std::nullopt;
  return file->Group;
}

// Words that a tab-separated line carries back unchanged.
bool Embeddable(const std::vector<std::string>& path) {
  if (path.size() < 2) return false;
  for (const auto& word : path) {
    if (word.empty() || word.find_first_of("\t\n") != std::string::npos) return false;
  }
  return true;
}

// Where a surface hangs: its path from the root. The engine mounts it under
// the words between the program name and its own name; a one-word path
// hangs that word under the root.
std::vector<std::string> Place(const std::vector<std::string>& path) {
  return path.size() < 2 ? path : std::vector<std::string>(path.begin() + 1, path.end());
}

// One surface hangs inside the other's place, or both in one place: built at
// different times, they would not make the tree mounting both at start does.
// A path that is empty never mounts, so it takes no place.
bool Overlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto pa = Place(a), pb = Place(b);
  if (pa.empty() || pb.empty()) return false;
  size_t shared = std::min(pa.size(), pb.size());
  return std::equal(pa.begin(), pa.begin() + static_cast<std::ptrdiff_t>(shared), pb.begin());
}

using WrapPaths = std::vector<std::optional<std::vector<std::string>>>;

std::string CheckedPath(const std::vector<PairFiles>& pairs, const WrapPaths& paths, size_t i) {
  if (!pairs[i].description || !paths[i] || !Embeddable(*paths[i])) return "";
  for (size_t j = 0; j < pairs.size(); ++j) {
    if (j != i && paths[j] && Overlap(*paths[i], *paths[j])) return "";
  }
  static const ostrel::MapEnvironment nothing;
  ostrel::app::PairMounting how;
  how.providers = ostrel::app::ProgramProviders();
  how.env = &nothing;
  EmbeddedPair pair{pairs[i].policy, *pairs[i].description, "", "", "", pairs[i].index};
  auto surface = ostrel::app::BuildEmbeddedSurface(how, pair);
  if (!surface || !ostrel::cli::BuildDeferred(*surface)) return "";
  std::string line;
  for (const auto& word : *paths[i]) line += (line.empty() ? "" : "\t") + word;
  return line;
}

// The file an argument names into `out`; where `optional`, "-" names none
// and leaves it empty. False, with the reason printed, when the file cannot
// be read.
bool ReadArgument(const char* path, std::string& out, bool optional = true) {
  if (optional && std::string(path) == "-") return true;
  auto read = ostrel::ReadFile(path);
  if (!read) {
    std::fprintf(stderr, "ostrel-check-pairs: %s\n", read.error().Text().c_str());
    return false;
  }
  out = std::move(*read);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 1) % 4 != 0) {
    std::fprintf(stderr, "usage: ostrel-check-pairs POLICY DESCRIPTION INDEX OUT [POLICY DESCRIPTION INDEX OUT]...\n");
    return 2;
  }
  std::vector<PairFiles> pairs;
  for (int i = 1; i + 3 < argc; i += 4) {
    PairFiles files;
    std::string description;
    if (!ReadArgument(argv[i], files.policy, /*optional=*/false) || !ReadArgument(argv[i + 1], description) ||
        !ReadArgument(argv[i + 2], files.index)) {
      return 1;
    }
    if (std::string(argv[i + 1]) != "-") files.description = std::move(description);
    files.out = argv[i + 3];
    pairs.push_back(std::move(files));
  }
  WrapPaths paths;
  for (const auto& files : pairs) paths.push_back(WrapPath(files.policy));
  for (size_t i = 0; i < pairs.size(); ++i) {
    auto written = ostrel::local::WriteFileAtomic(pairs[i].out, CheckedPath(pairs, paths, i));
    if (!written) {
      std::fprintf(stderr, "ostrel-check-pairs: %s\n", written.error().Text().c_str());
      return 1;
    }
  }
  return 0;
}
