/*
 * Turns a git remote into a slug in three stages that SlugOfRemote chains: parse, sanitise, bound.
 * ParseOwnerRepo reduces the scp-like and URL forms to a bare path, and SplitOwnerRepo takes the
 * names from it. A remote that yields no pair skips the later stages and becomes kUnrootedSlug.
 */
#include "local/slug.h"

#include <vector>

#include "base/sha256.h"
#include "base/strings.h"
#include "local/url_path.h"

namespace ostrel::local {
namespace {

std::string_view Trim(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

std::string SanitizeSlug(std::string_view text) {
  std::string slug;
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Every other character, and "-" itself, folds into a single "-".
    if (!keep) {
      // Adding the "-" only after a kept character drops leading ones and merges runs: "My__Repo."
      // grows to "my-repo-", and the loop below removes the last "-".
      if (!slug.empty() && slug.back() != '-') slug += '-';
      continue;
    }
    slug += static_cast<char>(c);
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string(kUnrootedSlug) : slug;
}

std::optional<OwnerRepo> SplitOwnerRepo(std::string_view path) {
  path = Trim(path, '/');
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  OwnerRepo result{std::string(parts[parts.size() - 2]), std::string(parts.back())};
  // An empty element is not skipped over: "a//b" splits into "a", "" and "b", so its owner is
  // empty and nothing is returned.
  if (result.owner.empty() || result.repo.empty()) return std::nullopt;
  return result;
}

std::optional<OwnerRepo> ParseOwnerRepo(std::string_view remote) {
  remote = TrimSpace(remote);
  if (remote.size() >= 4 && remote.ends_with(".git")) remote.remove_suffix(4);
  if (remote.ends_with('/')) remote.remove_suffix(1);
  // "://" is ruled out because a URL may hold both "@" and ":" too. "git@host:team/app.git" has
  // lost its suffix by now and leaves "team/app".
  if (Contains(remote, "@") && !Contains(remote, "://") && Contains(remote, ":")) {
    return SplitOwnerRepo(remote.substr(remote.find(':') + 1));
  }
  if (Contains(remote, "://")) {
    std::optional<std::string> path = UrlPath(remote);
    if (path && !path->empty()) return SplitOwnerRepo(std::string_view(*path).substr(path->front() == '/' ? 1 : 0));
  }
  return SplitOwnerRepo(remote);
}

std::string BoundedSlug(std::string slug) {
  constexpr size_t kDigestDigits = 16;
  if (slug.size() <= kMaxSlugBytes) return slug;
  // The digest must be taken before the cut, so that long slugs differing only past the cut get
  // different names.
  std::string digest = Sha256Hex(slug).substr(0, kDigestDigits);
  // Keeps 225 - 16 - 1 = 208 bytes, which leaves room for "_" and the digits.
  slug.resize(kMaxSlugBytes - kDigestDigits - 1);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug + "_" + digest;
}

std::string SlugOfRemote(std::string_view remote) {
  auto parsed = ParseOwnerRepo(remote);
  if (!parsed) return std::string(kUnrootedSlug);
  return BoundedSlug(SanitizeSlug(parsed->owner + "-" + parsed->repo));
}

}  // namespace ostrel::local
