// A one-request HTTP server that keeps the request exactly as it came over
// the wire: the request target before any decoding and the header names as
// the client spelled them, which the shared test server normalises away.
#pragma once

#include <string>
#include <thread>

namespace ostrel::e2e {

class RawServer {
 public:
  // Answers the first request with `response` (a complete HTTP response).
  explicit RawServer(std::string response);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url() const;
  // The request head (request line and headers, without the blank line
  // that ends them), after the request arrived.
  std::string Received();
  // The request body as sent (read by its Content-Length).
  std::string Body();

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::string response_;
  std::string received_;
  std::string body_;
  std::thread thread_;
};

}  // namespace ostrel::e2e
