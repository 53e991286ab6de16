// Lines read from a pipe: their ends, and the bound that makes a reader skip
// an over-long line instead of holding it.
#include "mcp/line_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::mcp {
namespace {

using Kind = LineReader::Line::Kind;

// What a reader with `max` bytes a line makes of `input`, written by another
// thread (it may be larger than a pipe holds), up to the end.
std::vector<std::string> ReadAll(const std::string& input, size_t max) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread writer([&] {
    std::string_view left = input;
    while (!left.empty()) {
      ssize_t n = write(fds[1], left.data(), left.size());
      if (n <= 0) break;
      left.remove_prefix(static_cast<size_t>(n));
    }
    close(fds[1]);
  });
  LineReader reader(fds[0], max);
  std::vector<std::string> out;
  for (auto line = reader.Next(Context::Background()); line.kind != Kind::kEnd;
       line = reader.Next(Context::Background())) {
    out.push_back(line.kind == Kind::kTooLong ? "<too long>" : line.text);
  }
  writer.join();
  close(fds[0]);
  return out;
}

struct Case {
  const char* name;
  std::string input;
  size_t max;
  std::vector<std::string> lines;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Lines : public ::testing::TestWithParam<Case> {};

TEST_P(Lines, AreReadToTheirEnds) { EXPECT_EQ(ReadAll(GetParam().input, GetParam().max), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    LineReader, Lines,
    ::testing::Values(Case{"Ends", "a\nb\r\n\nlast", 16, {"a", "b", "", "last"}},
                      Case{"AtTheBound", "12345678\n123456789\nok\n", 8, {"12345678", "<too long>", "ok"}},
                      // Longer than one read and than a pipe holds: skipped as it streams.
                      Case{"FarBeyondTheBound", std::string(1 << 20, 'x') + "\nnext\n", 1024, {"<too long>", "next"}},
                      Case{"TooLongAtTheEnd", "ok\n" + std::string(100, 'y'), 10, {"ok", "<too long>"}},
                      Case{"Empty", "", 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, StopsWaitingWhenItsContextEnds) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  LineReader reader(fds[0], 64);
  Context ctx = Context::Background().WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.Next(ctx).kind, Kind::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  canceller.join();
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace ostrel::mcp
