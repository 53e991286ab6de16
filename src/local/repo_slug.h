// The repository slug that names the audit log: "<owner>-<repo>" of the
// current git repository's origin remote, sanitised, or "_unrooted".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace ostrel::local {

inline constexpr std::string_view kUnrootedSlug = "_unrooted";

// Computed once per process (under a mutex, so concurrent first callers run
// git once) and fixed afterwards, even if the current directory changes.
std::string RepoAuditSlug();

// Lower-cased; runs of characters other than a-z, 0-9 and "-" become "-",
// "-" runs collapse, "-" trimmed from both ends; "_unrooted" when empty.
std::string SanitizeSlug(std::string_view text);

// The uncached slug computation, run in `dir` (empty: the current directory).
std::string ResolveRepoSlug(const std::string& dir = "");

// `git remote get-url origin`, trimmed; killed after 2 seconds.
Result<std::string> GitOriginURL(const std::string& dir = "");

struct OwnerRepo {
  std::string owner;
  std::string repo;
};

// Owner and repository of a remote in scp-like (user@host:path), URL or plain
// path form; nothing when fewer than two non-empty path elements are found.
std::optional<OwnerRepo> ParseOwnerRepo(std::string_view remote);
// The last two "/"-separated elements of `path`, both non-empty.
std::optional<OwnerRepo> SplitOwnerRepo(std::string_view path);

}  // namespace ostrel::local
