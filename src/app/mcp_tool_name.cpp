/*
 * Joins a path into a tool name and falls back to a hashed form when the result is empty, too long
 * or has a disallowed character.
 */
#include "app/mcp_tool_name.h"

#include "base/sha256.h"
#include "base/strings.h"

namespace ostrel::app {

namespace {

constexpr size_t kHashDigits = 8;

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string HashedToolName(const std::vector<std::string>& path) {
  std::string name = Join(path, "_");
  for (char& c : name) {
    if (!Allowed(c)) c = '-';
  }
  // 64 - 8 - 1 leaves 55, so 55 + "_" + 8 digits is at most 64.
  name.resize(std::min(name.size(), kMaxToolName - kHashDigits - 1));
  // Hashing the blank-joined words separates {"a_b", "c"} from {"a", "b_c"}, which both join to
  // "a_b_c".
  return name + "_" + Sha256Hex(Join(path, " ")).substr(0, kHashDigits);
}

std::string ToolName(const std::vector<std::string>& path) {
  std::string name = Join(path, "_");
  bool valid = !name.empty() && name.size() <= kMaxToolName;
  for (char c : name) valid = valid && Allowed(c);
  return valid ? name : HashedToolName(path);
}

}  // namespace ostrel::app
