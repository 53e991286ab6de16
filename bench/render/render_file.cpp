// Benchmark driver: reads a JSON file whole and renders it with a query and
// an output name the way the program renders a response (decoded once for
// the query, the text freed before rendering), and writes the result to
// standard output. With --rusage, prints the elapsed time and the peak
// resident set size to standard error.
//
//   render_file FILE [QUERY] [OUTPUT] [--rusage]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/file.h"
#include "render/render.h"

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
  auto raw = ostrel::ReadFile(args[0]);
  if (!raw) {
    std::cerr << "render_file: " << raw.error().Text() << "\n";
    return 1;
  }
  const std::string query = args.size() > 1 ? args[1] : "";
  auto value = ostrel::render::DecodeFor(*raw, query);
  if (!value) {
    std::cerr << "render_file: respfmt: parse response as json: " << value.error().Text() << "\n";
    return 1;
  }
  const size_t input_bytes = raw->size();
  std::string().swap(*raw);
  auto out = ostrel::render::RenderDecoded(std::move(*value), query, args.size() > 2 ? args[2] : "");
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
    std::fprintf(stderr, "input_bytes=%zu output_bytes=%zu seconds=%.3f peak_rss_kb=%ld ratio=%.2f\n", input_bytes,
                 out->size(), seconds, usage.ru_maxrss, static_cast<double>(usage.ru_maxrss) * 1024 / std::max<size_t>(input_bytes, 1));
  }
  return 0;
}
