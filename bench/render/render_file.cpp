// Benchmark driver: reads a JSON file, renders it with a query and an output
// name, writes the result to standard output. With --rusage, prints the
// elapsed time and the peak resident set size to standard error.
//
//   render_file FILE [QUERY] [OUTPUT] [--rusage]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "render/render.h"

namespace {

// Regular files are read in one piece of exactly their size, so the peak
// memory figures hold the input once; pipes are read as they come.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) {
    in.clear();
    in.seekg(0);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  }
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool rusage = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rusage") {
      rusage = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty() || args.size() > 3) {
    std::cerr << "usage: render_file FILE [QUERY] [OUTPUT] [--rusage]\n";
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::string raw;
  if (!ReadFile(args[0], raw)) {
    std::cerr << "render_file: cannot read " << args[0] << "\n";
    return 1;
  }
  auto out = ostrel::render::Render(raw, args.size() > 1 ? args[1] : "", args.size() > 2 ? args[2] : "");
  if (!out) {
    std::cerr << "render_file: " << out.error().Text() << "\n";
    return 1;
  }
  std::fwrite(out->data(), 1, out->size(), stdout);
  std::fflush(stdout);
  if (rusage) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "input_bytes=%zu output_bytes=%zu seconds=%.3f peak_rss_kb=%ld ratio=%.2f\n", raw.size(),
                 out->size(), seconds, usage.ru_maxrss, static_cast<double>(usage.ru_maxrss) * 1024 / raw.size());
  }
  return 0;
}
