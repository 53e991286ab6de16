#include "base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ostrel {

std::unexpected<Error> OsError(std::string_view op, std::string_view path, int err) {
  return Fail(std::string(op) + " " + std::string(path) + ": " + std::strerror(err));
}

Result<std::string> ReadFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return OsError("open", path, errno);
  std::string content;
  char buffer[65536];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) content.append(buffer, n);
  if (std::ferror(file.get())) return OsError("read", path, errno);
  return content;
}

}  // namespace ostrel
