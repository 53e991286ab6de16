// The repository slug that names the audit log: "<owner>-<repo>" of the
// current git repository's origin remote, sanitised, or "_unrooted".
#pragma once

#include <string>

#include "base/error.h"
#include "local/slug.h"

namespace ostrel::local {

// Computed once per process (under a mutex, so concurrent first callers run
// git once) and fixed afterwards, even if the current directory changes.
std::string RepoAuditSlug();

// Starts the git lookup behind RepoAuditSlug in the background, so that the
// process can do other work while git runs; the next RepoAuditSlug call
// collects the answer. Does nothing once the slug is known or pending.
// Uses no object of namespace scope, so a program may call it before its
// static constructors run (from .preinit_array), to start git at once.
void StartRepoAuditSlug();

// The uncached slug computation, run in `dir` (empty: the current directory).
std::string ResolveRepoSlug(const std::string& dir = "");

// `git remote get-url origin`, trimmed; killed after 2 seconds.
Result<std::string> GitOriginURL(const std::string& dir = "");

}  // namespace ostrel::local
