// A cpp-httplib server on 127.0.0.1 and a free port, running on its own
// thread until it is stopped or destroyed, for tests that script the
// server's replies with httplib handlers.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace ostrel::test {

class HttplibServer {
 public:
  HttplibServer() = default;
  ~HttplibServer() { Stop(); }
  HttplibServer(const HttplibServer&) = delete;
  HttplibServer& operator=(const HttplibServer&) = delete;

  httplib::Server& server() { return server_; }
  httplib::Server& operator*() { return server_; }
  httplib::Server* operator->() { return &server_; }

  // Call after registering handlers.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return URL() + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace ostrel::test
