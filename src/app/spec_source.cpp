#include "app/spec_source.h"

#include <memory>
#include <ostream>
#include <utility>

#include "app/program_name.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "guard/verb.h"
#include "http/url.h"
#include "local/app_dir.h"
#include "local/derived_cache.h"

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

std::string DescriptionCacheDir(const Environment& env) { return local::CacheDir(env) + "/descriptions"; }

namespace {

// An override file read a piece at a time, as its cached index describes
// it: a piece is taken only while the file still has the identity the index
// was made for, so a file changed during the run is never read through it.
class DescriptionFile final : public openapi::dom::OutlinedText {
 public:
  DescriptionFile(RegularFile file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}

  uint64_t Size() const override { return identity_.size; }

  bool Read(uint64_t offset, size_t size, std::string& out) const override {
    out.resize(size);
    for (size_t done = 0; done < size;) {
      auto n = file_.ReadAt(out.data() + done, size - done, offset + done);
      if (!n || *n == 0) return false;
      done += *n;
    }
    auto now = file_.Identity();
    return now && *now == identity_;
  }

 private:
  RegularFile file_;
  FileIdentity identity_;
};

// The override file with its index: kept for that very file in the cache
// directory, or prepared now from the content and kept there.
Result<ResolvedSpec> ReadOverrideFile(const std::string& path, const Environment& env) {
  // An index takes about as much room as its description, at most.
  const local::DerivedCache cache(DescriptionCacheDir(env), 2 * MaxInputBytes() + 65536);
  auto read = cache.Open(path, MaxInputBytes(), openapi::PrepareIndex);
  if (!read) return std::unexpected(read.error());
  ResolvedSpec out;
  if (!read->derived) {
    out.bytes = std::move(read->content).value_or("");
    return out;
  }
  if (read->content) {
    // Text and index move into one block, so their views stay put.
    auto kept = std::make_shared<std::pair<std::string, std::string>>(std::move(*read->content),
                                                                      std::move(*read->derived));
    out.prepared = openapi::PreparedInMemory(kept->first, kept->second, kept);
    return out;
  }
  auto index = std::make_shared<const std::string>(std::move(*read->derived));
  out.prepared = openapi::PreparedDescription{
      std::make_shared<DescriptionFile>(std::move(read->file), read->identity), *index, index};
  return out;
}

}  // namespace

Result<ResolvedSpec> ResolvePreparedSpec(std::string_view embedded, std::string_view embeddedIndex,
                                         std::string_view fallbackURL, std::string_view overrideVar,
                                         const http::Client& client, std::ostream& notes, const Environment& env,
                                         const FetchAudit& audit) {
  if (auto path = NonEmpty(env, overrideVar)) return ReadOverrideFile(*path, env);
  ResolvedSpec out;
  if (!embedded.empty() && !embeddedIndex.empty()) {
    out.prepared = openapi::PreparedInMemory(embedded, embeddedIndex);
    return out;
  }
  auto bytes = resolveSpec(embedded, fallbackURL, overrideVar, client, notes, env, audit);
  if (!bytes) return std::unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace ostrel::app
