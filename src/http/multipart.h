// multipart/form-data bodies built in memory, so the exact bytes sent are
// known before sending.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::http {

class MultipartWriter {
 public:
  // A writer with a fresh random boundary (60 hexadecimal digits from the
  // cryptographic random source).
  static Result<MultipartWriter> New();
  // A writer with the given boundary; for tests and reproducible output.
  explicit MultipartWriter(std::string boundary);

  void AddField(std::string_view name, std::string_view value);
  void AddFile(std::string_view field, std::string_view file_name, std::string_view content,
               std::string_view content_type = "application/octet-stream");

  // The finished body: the parts, then the closing delimiter. A form without
  // parts is the closing delimiter alone.
  std::string Finish() const;

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>".
  std::string ContentType() const;

 private:
  void StartPart();

  std::string boundary_;
  std::string body_;
  bool has_parts_ = false;
};

}  // namespace ostrel::http
