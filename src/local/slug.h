// Slugs from git remotes: the owner and repository named by a remote in any
// of git's forms, folded into a file-name-safe "<owner>-<repo>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::local {

inline constexpr std::string_view kUnrootedSlug = "_unrooted";

// Lower-cased; runs of characters other than a-z, 0-9 and "-" become "-",
// "-" runs collapse, "-" trimmed from both ends; "_unrooted" when empty.
std::string SanitizeSlug(std::string_view text);

struct OwnerRepo {
  std::string owner;
  std::string repo;
};

// Owner and repository of a remote in scp-like (user@host:path), URL or plain
// path form; nothing when fewer than two non-empty path elements are found.
std::optional<OwnerRepo> ParseOwnerRepo(std::string_view remote);
// The last two "/"-separated elements of `path`, both non-empty.
std::optional<OwnerRepo> SplitOwnerRepo(std::string_view path);

// SanitizeSlug("<owner>-<repo>") of the remote, or "_unrooted".
std::string SlugOfRemote(std::string_view remote);

}  // namespace ostrel::local
