#include "app/spec_source.h"

#include <ostream>

#include "app/program_name.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "guard/verb.h"
#include "http/url.h"

namespace ostrel::app {

Result<std::string> fetchSpec(const http::Client& client, const std::string& url, int* status) {
  http::Request request;
  request.method = "GET";
  request.url = url;
  auto response = client.Do(Context::Background(), request);
  if (!response) return std::unexpected(response.error());
  if (status) *status = response->status;
  if (response->status != 200) return Fail("GET " + url + " -> " + response->StatusLine());
  return std::move(response->body);
}

std::string FetchVerbName(const std::vector<std::string>& wrapPath) { return Join(wrapPath, ".") + ".fetch-spec"; }

Result<std::string> AuditedFetch(const http::Client& client, const std::string& url, const FetchAudit& audit) {
  std::string body;
  int status = 0;
  guard::VerbSpec spec;
  spec.name = audit.verb;
  spec.skip_policy = true;  // nothing the user typed goes into this request
  spec.action = [&](const Context&) -> Status {
    auto fetched = fetchSpec(client, url, &status);
    if (!fetched) return std::unexpected(fetched.error());
    body = std::move(*fetched);
    return {};
  };
  spec.on_complete = [&](guard::Record& record) {
    record.url = http::WithoutUserInfo(url);
    record.status = status;
  };
  if (auto ok = guard::Wrap(audit.writer, audit.argv, std::move(spec))(Context::Background()); !ok) {
    return std::unexpected(ok.error());
  }
  return body;
}

bool SpecNeedsFetch(std::string_view embedded, std::string_view overrideVar, const Environment& env) {
  return !NonEmpty(env, overrideVar) && embedded.empty();
}

Result<std::string> resolveSpec(std::string_view embedded, std::string_view fallbackURL,
                                std::string_view overrideVar, const http::Client& client, std::ostream& notes,
                                const Environment& env, const FetchAudit& audit) {
  // Only a regular file, read up to the input limit: the variable may name a
  // device that never ends or a FIFO that never opens.
  if (auto path = NonEmpty(env, overrideVar)) return ReadInputFile(*path);
  if (!embedded.empty()) return std::string(embedded);
  notes << kProgramName << ": no embedded spec lock; fetching " << fallbackURL << " (run 'loomwright lock')\n";
  notes.flush();
  return AuditedFetch(client, std::string(fallbackURL), audit);
}

}  // namespace ostrel::app
