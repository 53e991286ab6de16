#include "app/spec_source.h"

#include <ostream>

#include "app/program_name.h"
#include "base/regular_file.h"
#include "local/app_dir.h"
#include "local/derived_cache.h"

namespace ostrel::app {

Result<std::string> fetchSpec(const http::Client& client, const std::string& url) {
  http::Request request;
  request.method = "GET";
  request.url = url;
  auto response = client.Do(Context::Background(), request);
  if (!response) return std::unexpected(response.error());
  if (response->status != 200) return Fail("GET " + url + " -> " + response->StatusLine());
  return std::move(response->body);
}

bool SpecNeedsFetch(std::string_view embedded, std::string_view overrideVar, const Environment& env) {
  return !NonEmpty(env, overrideVar) && embedded.empty();
}

Result<std::string> resolveSpec(std::string_view embedded, std::string_view fallbackURL,
                                std::string_view overrideVar, const http::Client& client, std::ostream& notes,
                                const Environment& env) {
  // Only a regular file, read up to the input limit: the variable may name a
  // device that never ends or a FIFO that never opens.
  if (auto path = NonEmpty(env, overrideVar)) return ReadInputFile(*path);
  if (!embedded.empty()) return std::string(embedded);
  notes << kProgramName << ": no embedded spec lock; fetching " << fallbackURL << " (run 'loomwright lock')\n";
  notes.flush();
  return fetchSpec(client, std::string(fallbackURL));
}

std::string DescriptionCacheDir(const Environment& env) { return local::CacheDir(env) + "/descriptions"; }

Result<ResolvedSpec> ResolvePreparedSpec(std::string_view embedded, std::string_view embeddedIndex,
                                         std::string_view fallbackURL, std::string_view overrideVar,
                                         const http::Client& client, std::ostream& notes, const Environment& env) {
  ResolvedSpec out;
  if (auto path = NonEmpty(env, overrideVar)) {
    // An index takes about as much room as its description, at most.
    const local::DerivedCache cache(DescriptionCacheDir(env), 2 * MaxInputBytes() + 65536);
    auto read = cache.Read(*path, MaxInputBytes(), openapi::PrepareIndex);
    if (!read) return std::unexpected(read.error());
    if (!read->derived) {
      out.bytes = std::move(read->content);
      return out;
    }
    // Text and index move into one block, so their views stay put.
    auto kept = std::make_shared<std::pair<std::string, std::string>>(std::move(read->content), std::move(*read->derived));
    out.prepared = openapi::PreparedDescription{kept->first, kept->second, kept};
    return out;
  }
  if (!embedded.empty() && !embeddedIndex.empty()) {
    out.prepared = openapi::PreparedDescription{embedded, embeddedIndex, nullptr};
    return out;
  }
  auto bytes = resolveSpec(embedded, fallbackURL, overrideVar, client, notes, env);
  if (!bytes) return std::unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace ostrel::app
