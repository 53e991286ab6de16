#include "app/spec_source.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

namespace ostrel::app {

namespace {

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": " + lowerFirst(std::strerror(errno)));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad() || (in.fail() && !in.eof())) return Fail("read " + path + ": " + lowerFirst(std::strerror(errno)));
  return content.str();
}

Result<std::string> fetchSpec(const http::Client& client, const std::string& url) {
  http::Request request;
  request.method = "GET";
  request.url = url;
  auto response = client.Do(Context::Background(), request);
  if (!response) return std::unexpected(response.error());
  if (response->status != 200) return Fail("GET " + url + " -> " + response->StatusLine());
  return std::move(response->body);
}

Result<std::string> resolveSpec(std::string_view embedded, std::string_view fallbackURL,
                                std::string_view overrideVar, const http::Client& client, std::ostream& notes) {
  const char* override = std::getenv(std::string(overrideVar).c_str());
  if (override && *override) return readFile(override);
  if (!embedded.empty()) return std::string(embedded);
  notes << "ostrel-kdl-write: no embedded spec lock; fetching " << fallbackURL << " (run 'loomwright lock')\n";
  notes.flush();
  return fetchSpec(client, std::string(fallbackURL));
}

}  // namespace ostrel::app
