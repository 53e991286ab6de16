/*
 * Runs real programs to check how children are started, waited for, timed out and dropped.
 * RunChild gives the exit code and output, ChildStdout gives only the output and turns a non-zero
 * exit into an error, and StartChild returns a handle whose Wait collects the result once.
 */
#include "local/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace ostrel::local {
namespace {

using namespace std::chrono_literals;

// printf repeats its format for each argument, so the bars show where arguments end. A shell would
// have split at the semicolon and expanded $HOME and the star.
TEST(ChildProcess, CapturesOutputWithoutAShell) {
  auto out = ChildStdout({"printf", "%s|", "a;b", "$HOME", "*"});
  ASSERT_TRUE(out) << out.error().Text();
  EXPECT_EQ(*out, "a;b|$HOME|*|");
}

// For RunChild a non-zero exit is still a result.
TEST(ChildProcess, ExitStatusAndStderr) {
  auto run = RunChild({"sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out\n");
  EXPECT_EQ(run->err, "");  // discarded unless asked for

  ChildOptions capture;
  capture.capture_stderr = true;
  auto failed = ChildStdout({"sh", "-c", "echo bad >&2; exit 3"}, capture);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "sh: exit status 3: bad\n");
}

TEST(ChildProcess, WorkingDirectory) {
  test::TempDir dir;
  ChildOptions options;
  options.dir = dir.path();
  EXPECT_EQ(ChildStdout({"pwd"}, options).value(), dir.path() + "\n");
  options.dir = dir.Join("missing");
  EXPECT_FALSE(RunChild({"pwd"}, options));
}

// A program that cannot be started is an error, not the exit code 127 a shell would give.
TEST(ChildProcess, MissingProgram) {
  auto run = RunChild({"ostrel-no-such-program-x"});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().Text(), "start ostrel-no-such-program-x: No such file or directory");
}

TEST(ChildProcess, TimeoutKillsInsteadOfWaiting) {
  ChildOptions options;
  options.timeout = 200ms;
  auto start = std::chrono::steady_clock::now();
  auto run = RunChild({"sleep", "30"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().Text(), "sleep: timed out after 200ms");
}

TEST(ChildProcess, StartedChildRunsWhileTheCallerWorks) {
  auto child = StartChild({"sh", "-c", "echo started"});
  ASSERT_TRUE(child);
  auto run = child->Wait();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "started\n");
  auto again = child->Wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "run: sh already waited for");
}

TEST(ChildProcess, TimeOutCountsFromTheStart) {
  ChildOptions options;
  options.timeout = 200ms;
  auto child = StartChild({"sleep", "30"}, options);
  ASSERT_TRUE(child);
  // Sleeps past the 200ms limit before waiting. Were the limit counted from Wait, that call would
  // take another 200ms and break the 100ms bound below.
  std::this_thread::sleep_for(300ms);
  auto start = std::chrono::steady_clock::now();
  auto run = child->Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().Text(), "sleep: timed out after 200ms");
}

TEST(ChildProcess, DroppedChildIsKilledNotWaitedFor) {
  auto start = std::chrono::steady_clock::now();
  {
    auto child = StartChild({"sleep", "30"});
    ASSERT_TRUE(child);
    // Moving hands the child over, so two handles are destroyed at the brace: neither may block
    // for the 30 seconds.
    RunningChild moved = std::move(*child);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Far more than a pipe usually holds, so the output must be read while the child runs; otherwise
// the child would block on writing and never exit.
TEST(ChildProcess, LargeOutput) {
  auto out = ChildStdout({"head", "-c", "1000000", "/dev/zero"});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 1000000u);
}

}  // namespace
}  // namespace ostrel::local
