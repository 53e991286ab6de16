// The top level of the git repository around a directory, remembered in a
// file cache for five minutes so most invocations do not run git.
#pragma once

#include <string>

#include "local/ttl_cache.h"

namespace ostrel::local {

inline constexpr std::chrono::seconds kGitToplevelTTL{300};

// The root for `dir`, or empty text outside a repository (or without git).
// Uses the cache in CacheDir()/git-toplevel, set up once per process.
std::string RepoRoot(const std::string& dir);

// The same lookup against a given cache.
std::string RepoRootWith(const Cache& cache, const std::string& dir);

}  // namespace ostrel::local
