// A response body kept in memory only up to a limit on its decoded size, so
// that a server cannot exhaust memory with a huge reply, or with a small
// compressed one that inflates without end. The limit holds while receiving:
// libcurl hands the write callback decoded bytes, and the transfer stops at
// the first chunk that would pass the limit. A body whose announced length
// (Content-Length of an uncompressed body) already passes it is refused
// before a byte of it is kept. The API client and the AWS calls share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::http {

struct CurlTable;

class CappedBody {
 public:
  explicit CappedBody(uint64_t limit) : limit_(limit) {}
  // libcurl holds its address once attached.
  CappedBody(const CappedBody&) = delete;
  CappedBody& operator=(const CappedBody&) = delete;

  // Makes the libcurl easy handle `easy` (a CURL*) write its response body
  // here, through the loaded library `curl`. The body must stay in place
  // until the transfer ends.
  void Attach(const CurlTable& curl, void* easy);

  // Keeps `chunk`, or keeps none of it and returns false when the body would
  // pass the limit; from then on every chunk is refused.
  bool Append(std::string_view chunk);

  // Whether a chunk or an announced length was refused.
  bool Exceeded() const { return exceeded_; }
  uint64_t Limit() const { return limit_; }
  const std::string& Text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* user);
  // Looks at the response's headers once, at its first chunk.
  void CheckAnnounced();

  uint64_t limit_;
  std::string text_;
  bool exceeded_ = false;
  const CurlTable* curl_ = nullptr;
  void* easy_ = nullptr;
  bool announced_checked_ = false;
};

}  // namespace ostrel::http
