#include "app/spec_source.h"

#include <ostream>

#include "app/program_name.h"
#include "base/regular_file.h"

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

}  // namespace ostrel::app
