// Lines read from a pipe: their ends, the bound that makes a reader skip an
// over-long line instead of holding it, and two threads sharing the input.
#include "mcp/line_reader.h"
#include "mcp/shared_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  SharedInput input(fds[0], max);
  std::vector<std::string> out;
  auto keep = [&](LineReader::Line line) { out.push_back(line.kind == Kind::kTooLong ? "<too long>" : line.text); };
  while (input.Serve(0, Context::Background(), keep) == SharedInput::State::kOpen) {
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

TEST(SharedInput, StopsWaitingWhenItsContextEnds) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  SharedInput input(fds[0], 64);
  Context ctx = Context::Background().WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(input.Serve(0, ctx, [](LineReader::Line) {}), SharedInput::State::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  canceller.join();
  close(fds[0]);
  close(fds[1]);
}

// Two threads serve one input, as the server's do: every line is handed over
// once, in the order written, whichever thread reads it, and the end reaches
// both. The input is a pipe written in odd pieces (lines split across
// writes), and a regular file, which epoll cannot watch.
TEST(SharedInput, TwoThreadsHandEachLineOverOnceInOrder) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back("line " + std::to_string(i));
    text += lines.back() + "\n";
  }
  auto serveWithTwo = [&](int fd) {
    SharedInput input(fd, 64);
    std::vector<std::string> seen;  // handlers run one at a time
    std::vector<SharedInput::State> ends(SharedInput::kThreads);
    auto serve = [&](size_t slot) {
      SharedInput::State state;
      while ((state = input.Serve(slot, Context::Background(), [&](LineReader::Line line) {
                seen.push_back(line.text);
              })) == SharedInput::State::kOpen) {
      }
      ends[slot] = state;
    };
    std::thread other(serve, 1);
    serve(0);
    other.join();
    EXPECT_EQ(ends, std::vector<SharedInput::State>(SharedInput::kThreads, SharedInput::State::kEnded));
    return seen;
  };

  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread writer([&] {
    for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece % 97 + 13) {
      ASSERT_GT(write(fds[1], text.data() + at, std::min(piece, text.size() - at)), 0);
    }
    close(fds[1]);
  });
  EXPECT_EQ(serveWithTwo(fds[0]), lines);
  writer.join();
  close(fds[0]);

  char name[] = "/tmp/shared-input-XXXXXX";
  int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(serveWithTwo(file), lines);
  close(file);
}

}  // namespace
}  // namespace ostrel::mcp
