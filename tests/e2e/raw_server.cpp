#include "raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace ostrel::e2e {

RawServer::RawServer(std::string response) : response_(std::move(response)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 1);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  // Wakes a server still waiting for a request that never came.
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawServer::Received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

std::string RawServer::Body() {
  if (thread_.joinable()) thread_.join();
  return body_;
}

namespace {

size_t ContentLength(const std::string& head) {
  std::string lower;
  for (char c : head) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

void RawServer::Serve() {
  // Gives up after a while so a program that never connects cannot hang the test.
  pollfd pfd{listener_, POLLIN, 0};
  if (::poll(&pfd, 1, 20000) <= 0 || (pfd.revents & POLLIN) == 0) return;
  int conn = ::accept(listener_, nullptr, nullptr);
  if (conn < 0) return;
  char buf[4096];
  while (received_.find("\r\n\r\n") == std::string::npos) {
    pollfd cp{conn, POLLIN, 0};
    if (::poll(&cp, 1, 20000) <= 0) break;
    ssize_t n = ::read(conn, buf, sizeof buf);
    if (n <= 0) break;
    received_.append(buf, static_cast<size_t>(n));
  }
  size_t end = received_.find("\r\n\r\n");
  if (end != std::string::npos) {
    body_ = received_.substr(end + 4);
    received_.resize(end);
    size_t want = ContentLength(received_);
    while (body_.size() < want) {
      pollfd cp{conn, POLLIN, 0};
      if (::poll(&cp, 1, 20000) <= 0) break;
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      body_.append(buf, static_cast<size_t>(n));
    }
  }
  ::write(conn, response_.data(), response_.size());
  ::shutdown(conn, SHUT_WR);
  ::close(conn);
}

}  // namespace ostrel::e2e
