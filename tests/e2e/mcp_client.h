// A small scripted MCP client: runs a program's `mcp` command as a child with
// its standard input and output on pipes, writes lines to it and reads its
// answers one line at a time. Every line the server writes must be a JSON
// object: anything else on its standard output fails the test.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "json/value.h"

namespace ostrel::e2e {

class McpClient {
 public:
  using Duration = std::chrono::milliseconds;

  // Starts `program mcp` in `cwd` with exactly `env`.
  McpClient(const std::string& program, const std::map<std::string, std::string>& env, const std::string& cwd);
  // Closes the server's input and waits for it (killing it when it hangs).
  ~McpClient();
  McpClient(const McpClient&) = delete;
  McpClient& operator=(const McpClient&) = delete;

  // Writes `line` and a newline.
  void SendLine(const std::string& line);
  void Send(const json::Value& message);
  void Notify(const std::string& method, json::Object params);

  // The next message, or none when none came within `timeout` (or the
  // server's output ended).
  std::optional<json::Value> Next(Duration timeout = std::chrono::seconds(20));
  // The next line as the server wrote it, before any decoding (for what a
  // decoded value cannot show, such as a number's digits); none as for Next.
  // Lines already read and kept for AnswerTo are not among them.
  std::optional<std::string> NextLine(Duration timeout = std::chrono::seconds(20));
  // The answer to the request with `id`; messages that come first are kept
  // for later calls. Null (and a test failure) when none came in time.
  json::Value AnswerTo(const json::Value& id, Duration timeout = std::chrono::seconds(20));

  // Sends a request with a fresh integer id and returns its answer.
  json::Value Request(const std::string& method, json::Object params = {});
  // initialize (2025-11-25) and notifications/initialized; the answer.
  json::Value Initialize();
  // tools/call; the "result" member of the answer (null for an error answer).
  json::Value Call(const std::string& tool, json::Object arguments);

  // Closes the server's input and returns its exit status (-1 when it had to
  // be killed or ended by a signal).
  int CloseAndWait(Duration timeout = std::chrono::seconds(20));
  // What the server wrote on standard error so far.
  const std::string& Stderr();

 private:
  // Reads what is there within `timeout`; false once stdout has ended.
  bool Pump(Duration timeout);
  // The next line from the pipe, as written.
  std::optional<std::string> ReadLine(Duration timeout);
  // The next line from the pipe, decoded.
  std::optional<json::Value> ReadOne(Duration timeout);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuf_, errBuf_;
  std::deque<json::Value> inbox_;  // read, not yet asked for
  int nextId_ = 1000;
  std::optional<int> status_;
};

// The member `key` of an object, or null.
const json::Value& Member(const json::Value& object, const std::string& key);
// The text of a tools/call result's one content item.
std::string ResultText(const json::Value& result);

}  // namespace ostrel::e2e
