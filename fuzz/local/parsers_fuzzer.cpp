// libFuzzer target for the text parsers of the local environment: Base64,
// RFC 3339 time stamps, URL paths and git remotes. Any bytes must give a
// result or a refusal, never a crash; what parses must survive a round trip,
// and every slug must be safe as a file name.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/rfc3339.h"
#include "local/base64.h"
#include "local/slug.h"
#include "local/url_path.h"

namespace {

using namespace ostrel;
using namespace ostrel::local;

void Check(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void CheckBase64(std::string_view bytes) {
  Check(Base64Decode(Base64Encode(bytes)) == std::string(bytes), "base64 round trip", bytes);
  if (auto decoded = Base64Decode(bytes)) Check(Base64Encode(*decoded) == bytes, "base64 not canonical", bytes);
}

void CheckRfc3339(std::string_view text) {
  auto t = ParseRFC3339(text);
  if (!t) return;
  auto day = std::chrono::floor<std::chrono::days>(*t);
  int year = static_cast<int>(std::chrono::year_month_day(day).year());
  if (year < 1700 || year > 2200) return;  // clear of the representable range after an offset shift
  for (int offset : {0, 3600, -19800}) {
    Check(ParseRFC3339(FormatRFC3339Nano(*t, std::chrono::seconds(offset))) == t, "rfc3339 round trip", text);
  }
}

void CheckSlug(std::string_view remote) {
  std::string slug = SlugOfRemote(remote);
  if (slug == kUnrootedSlug) return;
  Check(slug.size() <= kMaxSlugBytes, "slug too long for a file name", remote);
  // A shortened slug ends in "_" and 16 hexadecimal digits of its digest.
  if (size_t cut = slug.find('_'); cut != std::string::npos) {
    Check(cut + 17 == slug.size(), "digest length", remote);
    Check(slug.find_first_not_of("0123456789abcdef", cut + 1) == std::string::npos, "digest digits", remote);
    slug.resize(cut);
  }
  Check(!slug.empty() && slug.front() != '-' && slug.back() != '-', "slug edges", remote);
  Check(slug.find("--") == std::string::npos, "slug dash run", remote);
  Check(slug.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos, "slug charset", remote);
  (void)UrlPath(remote);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckBase64(input);
  CheckRfc3339(input);
  CheckSlug(input);
  return 0;
}
