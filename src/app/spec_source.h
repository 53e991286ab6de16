// Where a mounted pair's API description comes from: a file named by an
// override variable, the embedded bytes, or a fetch of the fallback URL.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/error.h"
#include "guard/audit_writer.h"
#include "http/client.h"
#include "openapi/prepared.h"

namespace ostrel::app {

// One GET with the client's limits; only status 200 is accepted. `status`,
// when given, receives the answer's status code (0 when none came).
Result<std::string> fetchSpec(const http::Client& client, const std::string& url, int* status = nullptr);

// The audit line of a fetch: a request like any other, written by `writer`
// (none: the fetch is not recorded) as the verb `verb` of the command line
// `argv`, with the URL and the answer's status.
struct FetchAudit {
  guard::Writer* writer = nullptr;
  std::vector<std::string> argv;
  std::string verb;
};

// The verb a pair's fetch is recorded as: "<surface>.fetch-spec", the
// surface's `wrap` path joined with dots.
std::string FetchVerbName(const std::vector<std::string>& wrapPath);

// fetchSpec, recorded as `audit` says.
Result<std::string> AuditedFetch(const http::Client& client, const std::string& url, const FetchAudit& audit);

// Whether resolveSpec would fetch: `env` names no override file and nothing
// is embedded.
bool SpecNeedsFetch(std::string_view embedded, std::string_view overrideVar, const Environment& env);

// First match wins: the file the override variable of `env` names, the
// embedded bytes, the fallback URL (announced on `notes` before fetching,
// and recorded as `audit` says).
Result<std::string> resolveSpec(std::string_view embedded, std::string_view fallbackURL,
                                std::string_view overrideVar, const http::Client& client, std::ostream& notes,
                                const Environment& env, const FetchAudit& audit = {});

// A description as mounting takes it: its bytes, loaded whole, or its text
// with the index prepared from it.
struct ResolvedSpec {
  std::string bytes;
  std::optional<openapi::PreparedDescription> prepared;
};

// resolveSpec, with the description's index where one is at hand: the
// build's for the embedded bytes (`embeddedIndex`; empty when the build
// could not prepare them), and for an override file the one kept for that
// very file in the cache directory of `env` (DescriptionCacheDir), prepared
// now and kept there when there is none. A fetched description, and one that
// cannot be prepared, come as bytes.
Result<ResolvedSpec> ResolvePreparedSpec(std::string_view embedded, std::string_view embeddedIndex,
                                         std::string_view fallbackURL, std::string_view overrideVar,
                                         const http::Client& client, std::ostream& notes, const Environment& env,
                                         const FetchAudit& audit = {});

// Where the indexes of override files are kept: <cache directory>/descriptions.
std::string DescriptionCacheDir(const Environment& env);

}  // namespace ostrel::app
