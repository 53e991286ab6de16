// An HTTP server on 127.0.0.1 for one test: handlers registered by the test,
// every request recorded. Started by the constructor on an ephemeral port and
// stopped by the destructor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;       // decoded path, without the query
  std::string raw_query;  // as sent, without the "?"
  Headers headers;
  std::string body;
  // The client's end of the connection: requests with the same one came over
  // the same connection.
  int remote_port = 0;

  // The first header of that name (case-insensitive), or empty.
  std::string Header(const std::string& name) const;
};

struct Reply {
  int status = 200;
  Headers headers;
  std::string body;
  std::string content_type = "application/json";
};

using ReplyFn = std::function<Reply(const RecordedRequest&)>;

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Answers requests whose method matches and whose path matches the shell
  // glob `path_pattern` as a whole ("*" also matches "/": "/repos/*" covers
  // everything below /repos/). Later registrations win over
  // earlier ones; an unmatched request gets 404.
  void Handle(const std::string& method, const std::string& path_pattern, Reply reply);
  void Handle(const std::string& method, const std::string& path_pattern, ReplyFn fn);

  int port() const;
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // A snapshot of every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::test
