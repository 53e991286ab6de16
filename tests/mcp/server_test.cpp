// The server in-process on pipes with a host whose calls block until let go:
// the queue behind the running call, its bound, a cancelled waiting call, and
// the calls still answered after the input ended.
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "json/parse.h"

namespace ostrel::mcp {
namespace {

using namespace std::chrono_literals;

class BlockingHost final : public ToolHost {
 public:
  BlockingHost() {
    Tool tool;
    tool.name = "block";
    tool.input_schema = json::Parse(R"({"type":"object","properties":{"n":{"type":"integer"}}})")->as_object();
    tools_.push_back(std::move(tool));
  }
  const std::vector<Tool>& Tools() const override { return tools_; }
  Result<Run> Prepare(size_t, const json::Object& arguments) const override {
    int n = static_cast<int>(arguments.Find("n")->as_number());
    return Run([this, n](const Context& ctx) {
      {
        std::lock_guard lock(mu_);
        ran_.push_back(n);
      }
      while (!released_.load() && !ctx.Done()) std::this_thread::sleep_for(5ms);
      return ToolResult{"ran " + std::to_string(n), std::nullopt, false};
    });
  }
  void Release() { released_.store(true); }
  std::vector<int> Ran() const {
    std::lock_guard lock(mu_);
    return ran_;
  }

 private:
  std::vector<Tool> tools_;
  std::atomic<bool> released_{false};
  mutable std::mutex mu_;
  mutable std::vector<int> ran_;
};

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

void Send(const Pipe& in, const std::string& line) {
  std::string data = line + "\n";
  ASSERT_EQ(write(in.write(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

std::string Call(int id, int n) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"block","arguments":{"n":)" + std::to_string(n) + "}}}";
}

TEST(Server, QueuesCallsBehindTheRunningOneAndAnswersThemAfterTheInputEnds) {
  BlockingHost host;
  Pipe in, out;
  std::thread server([&] {
    Serve(in.read(), out.write(), Implementation{"test", "1", ""}, host, Limits{1024, 1}, Context::Background());
    out.CloseWrite();
  });
  Send(in, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  Send(in, Call(1, 1));
  for (int i = 0; i < 400 && host.Ran().empty(); ++i) std::this_thread::sleep_for(5ms);
  Send(in, Call(2, 2));  // waits
  Send(in, Call(3, 3));  // one too many
  Send(in, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  Send(in, Call(4, 4));  // waits in the place of 2
  Send(in, R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
  in.CloseWrite();
  // The input has ended; the running and the waiting call still finish.
  std::this_thread::sleep_for(50ms);
  host.Release();

  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::read(out.read(), buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  server.join();

  std::map<std::string, std::string> answers;  // id -> result text or error code
  for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = json::Parse(received.substr(start, end - start));
    ASSERT_TRUE(line.has_value());
    std::string id = line->Find("id")->is_number() ? std::to_string(static_cast<int>(line->Find("id")->as_number()))
                                                   : "null";
    const json::Value* error = line->Find("error");
    const json::Value* result = line->Find("result");
    const json::Value* content = result ? result->Find("content") : nullptr;
    answers[id] = error     ? std::to_string(static_cast<int>(error->Find("code")->as_number()))
                  : content ? content->as_array()[0].Find("text")->as_string()
                            : "result";
  }
  EXPECT_EQ(answers, (std::map<std::string, std::string>{
                         {"0", "result"}, {"1", "ran 1"}, {"3", "-32000"}, {"4", "ran 4"}, {"5", "result"}}));
  EXPECT_EQ(host.Ran(), (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace ostrel::mcp
