// The MCP tool name of a command path below the root.
#pragma once

#include <string>
#include <vector>

namespace ostrel::app {

// Clients take names of at most this many characters of [A-Za-z0-9_-].
inline constexpr size_t kMaxToolName = 64;

// The words joined with "_" ("ops_forgejo_issue_get") when that is a valid
// name; otherwise the joined words with every other character as "-", cut to
// 55 characters, then "_" and the first 8 hexadecimal digits of the SHA-256
// of the words joined with blanks, so a long or odd path still gets a name
// of its own, the same on every run.
std::string ToolName(const std::vector<std::string>& path);

// The second form above, whatever the path: for a path whose plain name
// another path took first.
std::string HashedToolName(const std::vector<std::string>& path);

}  // namespace ostrel::app
