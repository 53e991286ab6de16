// The response size limit: the capped body alone, then the client against
// servers that send too much in every way a body can arrive.
#include "http/capped_body.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "http/client.h"
#include "http/request_error.h"
#include "support/gzip.h"
#include "support/httplib_server.h"

namespace ostrel::http {
namespace {

using namespace std::chrono_literals;

TEST(CappedBody, KeepsChunksUpToTheLimitAndNothingAfterIt) {
  CappedBody body(10);
  EXPECT_TRUE(body.Append("abcd"));
  EXPECT_TRUE(body.Append("efghij"));  // exactly at the limit
  EXPECT_FALSE(body.Exceeded());
  EXPECT_FALSE(body.Append("k"));
  EXPECT_TRUE(body.Exceeded());
  EXPECT_EQ(body.Text(), "abcdefghij");

  CappedBody refused(10);
  EXPECT_TRUE(refused.Append("abcd"));
  EXPECT_FALSE(refused.Append("efghijk"));  // kept whole or not at all
  EXPECT_FALSE(refused.Append(""));         // refused for good
  EXPECT_EQ(refused.Take(), "abcd");
}

constexpr uint64_t kLimit = 1024;

struct ServedCase {
  const char* name;
  const char* method;
  // Registers the server's answer to /body.
  std::function<void(httplib::Server&)> serve;
  // The decoded body, or empty when the limit must refuse it.
  std::optional<std::string> body;
};
void PrintTo(const ServedCase& c, std::ostream* os) { *os << c.name; }

class ServedBody : public ::testing::TestWithParam<ServedCase> {};

TEST_P(ServedBody, IsKeptWithinTheLimitAndRefusedPastIt) {
  const auto& c = GetParam();
  test::HttplibServer server;
  c.serve(*server);
  server.Start();
  ClientOptions options;
  options.timeout = 10s;
  options.proxy_from_environment = false;
  options.max_response_bytes = kLimit;
  Request request{c.method, server.Url("/body"), {}, std::nullopt, ""};
  auto r = Client(options).Do(Context::Background(), request);
  if (c.body) {
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->body, *c.body);
    return;
  }
  ASSERT_FALSE(r);
  auto* failure = AsRequestError(r.error());
  ASSERT_NE(failure, nullptr) << r.error().Text();
  EXPECT_EQ(failure->Kind(), FailureKind::kResponseTooLarge);
  EXPECT_EQ(r.error().Text(), std::string(c.method) + " \"" + server.Url("/body") +
                                  "\": response body larger than the limit of 1 KiB");
}

void Plain(httplib::Server& s, std::string body) {
  s.Get("/body", [body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
}

void Gzipped(httplib::Server& s, std::string encoded) {
  s.Get("/body", [encoded](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(encoded, "application/octet-stream");
  });
}

// A body without a length that never ends: only the limit stops it before
// the time-out.
void Endless(httplib::Server& s) {
  s.Get("/body", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      std::string chunk(600, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
}

INSTANTIATE_TEST_SUITE_P(
    Client, ServedBody,
    ::testing::Values(
        ServedCase{"AtTheLimit", "GET", [](auto& s) { Plain(s, std::string(kLimit, 'a')); }, std::string(kLimit, 'a')},
        ServedCase{"AnnouncedPastTheLimit", "GET", [](auto& s) { Plain(s, std::string(kLimit + 1, 'a')); }, {}},
        // The announced length of a body that is not sent is no body at all.
        ServedCase{"HeadAnnouncingMore", "HEAD", [](auto& s) { Plain(s, std::string(4 * kLimit, 'a')); }, ""},
        ServedCase{"ChunkedWithoutEnd", "GET", [](auto& s) { Endless(s); }, {}},
        // The limit counts decoded bytes: a small compressed body passes when
        // it inflates within it, and fails when it inflates past it.
        ServedCase{"GzipWithinTheLimit", "GET",
                   [](auto& s) { Gzipped(s, test::Gzip(std::string(kLimit, 'z'))); }, std::string(kLimit, 'z')},
        ServedCase{"GzipInflatingPastTheLimit", "GET", [](auto& s) { Gzipped(s, test::GzipOfZeros(64 << 20)); },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::http
