// Slugs from git remotes: the owner and repository named by a remote in any
// of git's forms, folded into a file-name-safe "<owner>-<repo>".
#pragma once

#include <cstddef>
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

// The longest slug that names a file: a file name takes at most 255 bytes,
// and the audit log's rotated name adds 30 to its slug
// ("-2026-12-14T11-20-31.123.jsonl").
inline constexpr size_t kMaxSlugBytes = 225;

// `slug` when it is at most kMaxSlugBytes long; otherwise its first bytes
// (without the "-" the cut may leave at their end), "_" and the first 16
// hexadecimal digits of its SHA-256, at most kMaxSlugBytes in all: the same
// long slug always gets the same name, which no sanitised slug can take
// (they hold no "_").
std::string BoundedSlug(std::string slug);

// BoundedSlug(SanitizeSlug("<owner>-<repo>")) of the remote, or "_unrooted".
std::string SlugOfRemote(std::string_view remote);

}  // namespace ostrel::local
