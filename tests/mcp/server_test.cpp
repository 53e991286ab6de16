// The server in-process on pipes with a host whose calls block until let go:
// the queue behind the running call, its bound, a cancelled waiting call, and
// the calls still answered after the input ended.
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "mcp/progress.h"

#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::mcp {
namespace {

using namespace std::chrono_literals;

// A host with the single tool "block". Its run records the argument n, then stays until Release()
// is called or its context is done. The test thread calls Ran() and Release() while the server is
// at work, so released_ is atomic and ran_ is guarded by mu_.
class BlockingHost final : public ToolHost {
 public:
  BlockingHost() {
    Tool tool;
    tool.name = "block";
    tool.input_schema = json::Parse(R"({"type":"object","properties":{"n":{"type":"integer"}}})")->as_object();
    tools_.push_back(std::move(tool));
  }
  const std::vector<Tool>& Tools() const override { return tools_; }
  // Only the returned closure records n, so a call that is prepared but never run leaves no trace
  // in Ran(). Each call must carry a numeric "n", as Call() writes it. The closure holds `this`,
  // so the host has to outlive the server thread.
  Result<Run> Prepare(size_t, const json::Object& arguments) const override {
    int n = static_cast<int>(arguments.Find("n")->as_number());
    return Run([this, n](const Context& ctx) {
      {
        // The lock covers the push alone. Held through the wait below, it would block Ran(), with
        // which the test looks for the start of the call.
        std::lock_guard lock(mu_);
        // Recorded before the wait, so that Ran() shows a call as started while it still blocks.
        ran_.push_back(n);
      }
      while (!released_.load() && !ctx.Done()) std::this_thread::sleep_for(5ms);
      return ToolResult{"ran " + std::to_string(n), std::nullopt, false, {}};
    });
  }
  void Release() { released_.store(true); }
  std::vector<int> Ran() const {
    std::lock_guard lock(mu_);
    return ran_;
  }

 private:
  std::vector<Tool> tools_;
  // Stays true once set: a call that starts after Release() finishes without waiting.
  std::atomic<bool> released_{false};
  mutable std::mutex mu_;
  // Mutable because Prepare is const and its closure still appends here; mu_ is mutable for the
  // same reason.
  mutable std::vector<int> ran_;
};

// Owns both ends of a pipe and closes whichever are still open when it goes.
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
  // Takes the slot by reference to mark it -1, so that the destructor does nothing for an end
  // closed earlier. Otherwise it could close a descriptor that had since been given the same
  // number.
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

// The newline ends the message. A short write fails the assertion, which leaves only this
// function; the calling test goes on.
void Send(const Pipe& in, const std::string& line) {
  std::string data = line + "\n";
  ASSERT_EQ(write(in.write(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

// Call(2, 7) asks under request id 2 for "block" with n = 7. The test below uses the same number
// for both, so answers and Ran() can be compared directly.
std::string Call(int id, int n) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"block","arguments":{"n":)" + std::to_string(n) + "}}}";
}

// One call may wait here. Call 1 runs, 2 waits, 3 is refused, the cancellation of 2 frees its
// place and 4 takes it.
TEST(Server, QueuesCallsBehindTheRunningOneAndAnswersThemAfterTheInputEnds) {
  BlockingHost host;
  Pipe in, out;
  std::thread server([&] {
    Serve(in.read(), out.write(), Implementation{"test", "1", ""}, host, Limits{1024, 1}, Context::Background());
    // The test holds this write end in its own process, so the read loop below sees the end of the
    // output only once it is closed here.
    out.CloseWrite();
  });
  Send(in, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})");
  Send(in, Call(1, 1));
  // Waits up to 400 × 5 ms = 2 s for call 1 to start. Were it still in the queue when call 2
  // arrives, call 2 would be the one refused.
  for (int i = 0; i < 400 && host.Ran().empty(); ++i) std::this_thread::sleep_for(5ms);
  Send(in, Call(2, 2));  // waits
  Send(in, Call(3, 3));  // one too many
  Send(in, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  Send(in, Call(4, 4));  // waits in the place of 2
  // Has to be answered too while call 1 blocks; the map below checks that an answer came, not
  // when.
  Send(in, R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
  in.CloseWrite();
  // The input has ended; the running and the waiting call still finish.
  std::this_thread::sleep_for(50ms);
  // Comes after the input was closed, so that calls 1 and 4 have to be finished and answered with
  // no input left.
  host.Release();

  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::read(out.read(), buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  server.join();

  std::map<std::string, std::string> answers;  // id -> result text or error code
  // Takes one message per newline: "a\nb\n" gives "a" and "b". A tail without a newline is not
  // looked at.
  for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = json::Parse(received.substr(start, end - start));
    ASSERT_TRUE(line.has_value());
    // An answer whose id is not a number goes under "null", where it shows up as an unexpected
    // entry in the comparison.
    std::string id = line->Find("id")->is_number() ? std::to_string(static_cast<int>(line->Find("id")->as_number()))
                                                   : "null";
    const json::Value* error = line->Find("error");
    const json::Value* result = line->Find("result");
    const json::Value* content = result ? result->Find("content") : nullptr;
    // An error counts first, then the text of the first content item. What has neither, as the
    // answers to initialize and ping, becomes "result".
    answers[id] = error     ? std::to_string(static_cast<int>(error->Find("code")->as_number()))
                  : content ? content->as_array()[0].Find("text")->as_string()
                            : "result";
  }
  // The whole map is compared, so the missing "2" also says that a cancelled call gets no answer
  // at all.
  EXPECT_EQ(answers, (std::map<std::string, std::string>{
                         {"0", "result"}, {"1", "ran 1"}, {"3", "-32000"}, {"4", "ran 4"}, {"5", "result"}}));
  // In order of starting. Neither the cancelled call 2 nor the refused call 3 ever reached the
  // host.
  EXPECT_EQ(host.Ran(), (std::vector<int>{1, 4}));
}

// A host with one tool that reports progress as it goes and one name that
// is no tool but is answered (as a denied verb is).
class ReportingHost final : public ToolHost {
 public:
  ReportingHost() {
    Tool tool;
    tool.name = "work";
    tool.input_schema = json::Parse(R"({"type":"object","properties":{}})")->as_object();
    tools_.push_back(std::move(tool));
  }
  const std::vector<Tool>& Tools() const override { return tools_; }
  Result<Run> Prepare(size_t, const json::Object&) const override {
    return Run([](const Context& ctx) {
      // Without a sink the run skips both the reports and the sleep and returns at once.
      if (const ProgressSink* sink = ctx.Progress()) {
        // 1 is sent; 1 again is no progress; 2 comes too soon after 1.
        for (uint64_t step : {1, 1, 2}) sink->Report(step, "step " + std::to_string(step));
        // Outlasts the interval by 50 ms, so that step 3 is not held back for coming too soon, as
        // step 2 is.
        std::this_thread::sleep_for(kProgressInterval + 50ms);
        sink->Report(3, "step 3");
      }
      // The structured value is a bare array on purpose: the answer must wrap it in an object, as
      // {"result":[1,2]}.
      return ToolResult{"done", json::Value(json::Array{1, 2}), false, {}};
    });
  }
  // An empty return makes the name an unknown tool, answered with an error. "denied" instead gives
  // a run whose result has isError set, so the caller gets a normal answer with a text.
  std::optional<Run> Unlisted(std::string_view name) const override {
    if (name != "denied") return std::nullopt;
    return Run([](const Context&) { return ToolResult{"denied by policy", std::nullopt, true, {}}; });
  }

 private:
  std::vector<Tool> tools_;
};

// Runs a server over `lines` until they end and every answer is written.
std::vector<json::Value> Exchange(const ToolHost& host, const std::vector<std::string>& lines) {
  Pipe in, out;
  std::thread server([&] {
    Serve(in.read(), out.write(), Implementation{"test", "1", "use the tools"}, host, Limits{1 << 16, 4},
          Context::Background());
    out.CloseWrite();
  });
  // All lines are written before any answer is read, so keep exchanges small: with both pipes
  // full, the test and the server would wait for each other.
  for (const auto& line : lines) Send(in, line);
  in.CloseWrite();
  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::read(out.read(), buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
  server.join();
  std::vector<json::Value> messages;
  for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = json::Parse(received.substr(start, end - start));
    // ASSERT_TRUE needs a function returning void, so a line that does not parse is reported and
    // then left out of the messages.
    EXPECT_TRUE(line.has_value()) << received;
    if (line) messages.push_back(std::move(*line));
  }
  return messages;
}

// #code pastes the number as text: for -32602 the search is for "code":-32602. This relies on the
// encoder putting no space after the colon.
#define EXPECT_THAT_CODE(error, code) EXPECT_NE((error).find("\"code\":" #code), std::string::npos) << (error)

// The encoded text has its keys sorted, so the expected strings list them that way and not in the
// order of the request. A value that cannot be encoded gives "?", which matches none of them.
std::string Text(const json::Value& v) {
  auto text = json::Encode(v);
  return text ? *text : "?";
}

// A bare member without outer braces, to be placed inside a params object. It carries the version
// and the capabilities that a stateless request has to bring along itself.
constexpr const char* kMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{},"io.modelcontextprotocol/clientInfo":{"name":"t","version":"1"}})";

// `params` holds members without braces, and the comma is added only when there are some.
// Stateless(4, "ping") thus has _meta alone in its params.
std::string Stateless(int id, const std::string& method, const std::string& params = "") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":{)" + params +
         (params.empty() ? "" : ",") + kMeta + "}}";
}

TEST(Server, ServesStatelessRequestsWithoutInitialize) {
  ReportingHost host;
  auto answers = Exchange(host, {Stateless(1, "server/discover"), Stateless(2, "tools/list"),
                                 Stateless(3, "tools/call", R"("name":"work","arguments":{})")});
  // Exactly three messages also means that the call, which has no progress token, caused no
  // notification.
  ASSERT_EQ(answers.size(), 3u);
  const std::string info = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"test","version":"1"}})";
  EXPECT_EQ(Text(answers[0]),
            R"({"id":1,"jsonrpc":"2.0","result":{)" + info + R"(,"cacheScope":"public",)"
            R"("capabilities":{"tools":{"listChanged":false}},"instructions":"use the tools","resultType":"complete",)"
            R"("supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],)"
            R"("ttlMs":3600000}})");
  EXPECT_EQ(Text(answers[1]), R"({"id":2,"jsonrpc":"2.0","result":{)" + info +
                                  R"(,"cacheScope":"public","resultType":"complete","tools":[{"description":"",)"
                                  R"("inputSchema":{"properties":{},"type":"object"},"name":"work"}],)"
                                  R"("ttlMs":3600000}})");
  EXPECT_EQ(Text(answers[2]), R"({"id":3,"jsonrpc":"2.0","result":{)" + info +
                                  R"(,"content":[{"text":"done","type":"text"}],"isError":false,)"
                                  R"("resultType":"complete","structuredContent":{"result":[1,2]}}})");
}

// Mixes stateless and session requests on one connection. The order matters: 7 must come before
// the initialize of 8, while 9 to 11 need the session it opens.
TEST(Server, AnswersEachRevisionInItsOwnTerms) {
  ReportingHost host;
  auto answers = Exchange(
      host, {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)"
             R"("io.modelcontextprotocol/protocolVersion":"2099-01-01","io.modelcontextprotocol/clientCapabilities":{}}}})",
             R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"_meta":{)"
             R"("io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
             R"({"jsonrpc":"2.0","id":3,"method":"server/discover"})",
             Stateless(4, "ping"),
             Stateless(5, "tools/call", R"("name":"nothing")"),
             Stateless(6, "tools/call", R"("name":"denied")"),
             R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})",
             R"({"jsonrpc":"2.0","id":8,"method":"initialize","params":{"protocolVersion":"2026-07-28"}})",
             R"({"jsonrpc":"2.0","id":9,"method":"ping"})",
             R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"nothing"}})",
             R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"denied"}})",
             Stateless(12, "tools/call", R"("name":"work")")});
  // Looked up by id, so the test does not depend on the order of the answers.
  std::map<int, json::Value> byId;
  for (const auto& a : answers) byId[static_cast<int>(a.Find("id")->as_number())] = a;
  // When an answer is no error, its whole text is returned behind a prefix, so that the failed
  // comparison shows what came instead.
  auto error = [&](int id) {
    const json::Value* e = byId[id].Find("error");
    return e ? Text(*e) : "no error: " + Text(byId[id]);
  };
  EXPECT_EQ(error(1), R"({"code":-32022,"data":{"requested":"2099-01-01","supported":["2026-07-28","2025-11-25",)"
                      R"("2025-06-18","2025-03-26","2024-11-05"]},"message":"unsupported protocol version )"
                      R"(\"2099-01-01\": requests carrying their version in _meta may name 2026-07-28; earlier )"
                      R"(revisions open with \"initialize\""})");
  // The version is accepted here, so the check goes on to the capabilities, which are required
  // even if empty.
  EXPECT_EQ(error(2),
            R"({"code":-32602,"message":"_meta \"io.modelcontextprotocol/clientCapabilities\" is missing"})");
  EXPECT_THAT_CODE(error(3), -32602);
  EXPECT_THAT_CODE(error(4), -32601);  // ping is no request of the stateless revision
  EXPECT_EQ(error(5), R"({"code":-32602,"message":"unknown tool \"nothing\""})");
  EXPECT_EQ(Text(*byId[6].Find("result")->Find("content")), R"([{"text":"denied by policy","type":"text"}])");
  EXPECT_THAT_CODE(error(7), -32002);  // a session request before initialize
  // An initialize that asks for a stateless revision gets the newest session one.
  EXPECT_EQ(Text(*byId[8].Find("result")->Find("protocolVersion")), R"("2025-11-25")");
  EXPECT_EQ(Text(*byId[9].Find("result")), "{}");
  EXPECT_EQ(error(10), R"({"code":-32602,"message":"unknown tool \"nothing\""})");
  // Session results keep their shape: no resultType, no _meta.
  EXPECT_EQ(Text(*byId[11].Find("result")), R"({"content":[{"text":"denied by policy","type":"text"}],"isError":true})");
  // Although a session is open by now, a request with its own version in _meta is still answered
  // in the stateless form.
  EXPECT_EQ(Text(*byId[12].Find("result")->Find("resultType")), R"("complete")");
}

TEST(Server, SendsGrowingProgressAtItsOwnPaceOnlyWhenAsked) {
  ReportingHost host;
  auto answers = Exchange(host, {Stateless(1, "tools/call", R"("name":"work")"),
                                 R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
                                 R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"work",)"
                                 R"("_meta":{"progressToken":"p-7"}}})"});
  // The call without a token gets no notification; the other's come before
  // its answer.
  std::vector<std::string> seen;
  // Keeps the order of arrival, which is what is tested. The answers to 0 and 1 are passed over,
  // while any notification is kept, even one caused by call 1.
  for (const auto& a : answers) {
    if (const json::Value* method = a.Find("method")) {
      seen.push_back(method->as_string() + " " + Text(*a.Find("params")));
    } else if (Text(*a.Find("id")) == "2") {
      seen.push_back("answer 2");
    }
  }
  // Of the reports 1, 1, 2 and 3, the repeated 1 does not grow and 2 falls within the interval
  // after 1, which leaves 1 and 3.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"(notifications/progress {"message":"step 1","progress":1,"progressToken":"p-7"})",
                      R"(notifications/progress {"message":"step 3","progress":3,"progressToken":"p-7"})",
                      "answer 2"}));
}

}  // namespace
}  // namespace ostrel::mcp
