// File-system helpers with the program's modes: directories 0700, files 0600.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::local {

// Creates `dir` and its missing parents with `mode` ("mkdir <dir>: <cause>").
// An existing directory is fine.
Status MakeDirs(const std::string& dir, unsigned mode = 0700);

// Whether `dir` itself (not followed, should it be a symbolic link) is a
// directory owned by the effective user, so that nothing planted there can
// send the program's writes elsewhere: "DIR is a symbolic link", "DIR is not
// a directory", "DIR belongs to uid N, not to this user (uid M)", or "lstat
// DIR: <cause>".
Status CheckOwnDir(const std::string& dir);

// CheckOwnDir, and no one but its owner may write in it: "DIR can be written
// by others (mode 0777)" for a directory whose group or others may.
Status CheckPrivateDir(const std::string& dir);

// Replaces `path` with `content` through a temporary file in the same
// directory renamed into place, so a reader sees the old or the new content,
// never a torn write. The file has mode 0600.
Status WriteFileAtomic(const std::string& path, std::string_view content);

// Lexical clean-up: one "/" between elements, no "." elements, ".." resolved
// against its parent, no trailing "/"; "." for an empty result.
std::string CleanPath(std::string_view path);

// The directory part of `path` ("." when it has none).
std::string DirName(std::string_view path);

}  // namespace ostrel::local
