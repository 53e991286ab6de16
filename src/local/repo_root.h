// The top level of the git repository around a directory, remembered in a
// file cache for five minutes so most invocations do not run git.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"
#include "local/ttl_cache.h"

namespace ostrel::local {

inline constexpr std::chrono::seconds kGitToplevelTTL{300};

// The root for `dir`, or empty text outside a repository (or without git, or
// when git takes longer than kGitLookupTimeout). Uses the cache in
// CacheDir(env)/git-toplevel, set up once per process by the first lookup,
// whose entries are read up to OSTREL_REPO_ROOT_CACHE_MAX_BYTES; a
// directory's answer is then kept for the rest of the process.
std::string RepoRoot(const std::string& dir, const Environment& env);

// The same lookup against a given cache.
std::string RepoRootWith(const Cache& cache, const std::string& dir);

// Whether `root` may stand as a repository root wherever it is shown or
// logged: an absolute path in its clean form (CleanPath), without control
// characters or bytes that are not UTF-8 (a newline would start a forged line
// of its own on a terminal).
bool IsPlausibleRoot(std::string_view root);

}  // namespace ostrel::local
