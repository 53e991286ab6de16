// Where the program keeps its files on the user's machine and how its
// environment variables are named.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"

namespace ostrel::local {

// The application directory name, ".trelk" unless SetAppDir changed it.
std::string AppDir();
// Process-wide; an empty name restores the default.
void SetAppDir(std::string name);
// AppDir() without its leading dots: "trelk".
std::string BaseName();

// BaseName() upper-cased, runs of characters other than A-Z and 0-9 turned
// into "_", "_" trimmed from both ends ("TRELK" when nothing is left), then
// `suffix`: EnvName("_CACHE_DIR") is "TRELK_CACHE_DIR".
std::string EnvName(std::string_view suffix);

// The user's home directory: HOME of `env`, which must be set and non-empty.
Result<std::string> HomeDir(const Environment& env);

// TRELK_CACHE_DIR as given, else <home>/.trelk/cache, with TMPDIR or /tmp
// standing in for an unknown home. Never fails.
std::string CacheDir(const Environment& env);

// <home>/.trelk; "config: resolve home: ..." without a home directory.
Result<std::string> GlobalDir(const Environment& env);

// <home>/.trelk/audit/<repository slug>.jsonl
Result<std::string> DefaultAuditPath(const Environment& env);

}  // namespace ostrel::local
