// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace ostrel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(const std::string& relative) const;
  // Writes `content` to Join(relative), creating missing parent directories.
  void WriteFile(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// The whole content of a file, or nothing when it cannot be read.
std::string ReadFileOrEmpty(const std::string& path);

}  // namespace ostrel::test
