// GetParameter and the `ssm` provider against a fake SSM endpoint on
// 127.0.0.1: request shape, replies, errors, deadlines and the retry without
// the shared credentials file.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "aws/ssm.h"
#include "aws_test_env.h"
#include "base/quote.h"
#include "json/encode.h"
#include "json/parse.h"
#include "support/httplib_server.h"

namespace ostrel::aws {
namespace {

using FakeServer = ostrel::test::HttplibServer;
using testing::OptionsWithEnv;
using testing::TempDir;

// Both strings are searched for in error texts, so each has to be one that no expected message
// contains by chance.
constexpr char kSecret[] = "very-secret-key";
constexpr char kToken[] = "very-secret-session-token";

// Answers as SSM does; only requests signed with key id GOOD are let in.
class FakeSSM {
 public:
  // The handler captures this, so the object must stay where it was built. The route is registered
  // before Start, so that no request can arrive without it.
  FakeSSM() {
    fake_.server().Post("/", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    fake_.Start();
  }
  std::string URL() const { return fake_.URL(); }

  // Atomic because the handler updates it on a server thread while the test reads it. A call
  // refused for its key id counts too, which lets the resolver tests count attempts.
  std::atomic<int> requests{0};
  std::atomic<int> delay_ms{0};
  // Guards last_headers and last_body; a test holds it while it reads them.
  std::mutex mu;
  httplib::Headers last_headers;
  std::string last_body;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    ++requests;
    {
      // The scope ends before the sleep, so a test can take mu while a slow reply is still
      // pending.
      std::lock_guard lock(mu);
      last_headers = req.headers;
      last_body = req.body;
    }
    // Sleeps in slices so a test can release a slow handler by zeroing delay_ms.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms.load());
    while (delay_ms && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.set_header("x-amzn-RequestId", "req-1");
    // Acceptance hangs on the key id alone; the signature isn't recomputed. The slash after GOOD
    // makes the whole id match, so an id that merely starts with GOOD is refused.
    if (req.get_header_value("Authorization").find("Credential=GOOD/") == std::string::npos) {
      Error(res, 400, "UnrecognizedClientException", "The security token included in the request is invalid.");
      return;
    }
    auto input = json::Parse(req.body);
    // An unparsable body, a missing Name or one that isn't a string all give the empty name, which
    // ends in the ParameterNotFound branch.
    const json::Value* given = input ? input->Find("Name") : nullptr;
    std::string name = given != nullptr && given->is_string() ? given->as_string() : "";
    if (name == "/app/token") {
      // In the raw string \n stays two characters, a JSON escape, so the client decodes a real
      // newline. The outer whitespace would reveal any trimming.
      res.set_content(R"({"Parameter":{"Name":"/app/token","Type":"SecureString","Value":"  tok\n","Version":1}})",
                      "application/x-amz-json-1.1");
    } else if (name == "/app/empty") {
      // A successful reply whose Parameter has no Value, to tell an absent value from a failed
      // call.
      res.set_content(R"({"Parameter":{"Name":"/app/empty","Type":"String"}})", "application/x-amz-json-1.1");
    } else if (name == "/app/huge") {
      // Past the 4 MiB the AWS calls keep of a reply.
      res.set_content(std::string((4 << 20) + 1, ' '), "application/x-amz-json-1.1");
    } else if (name == "/app/namespaced") {
      // The type has a namespace before the # and the message is empty. The expected client text
      // keeps just the part after the # and adds no colon for the missing message.
      Error(res, 400, "com.amazonaws.ssm#ParameterNotFound", "");
    } else {
      Error(res, 400, "ParameterNotFound", "Parameter " + name + " not found.");
    }
  }
  static void Error(httplib::Response& res, int status, const std::string& type, const std::string& message) {
    res.status = status;
    json::Object doc;
    doc.Set("__type", type);
    doc.Set("message", message);
    res.set_content(*json::Encode(doc), "application/x-amz-json-1.1");
  }

  // Declared last and therefore destroyed first, while the mutex and the fields used by its
  // handler still exist.
  FakeServer fake_;
};

// googletest builds a new fixture for each test, so the request count starts at zero and no
// credentials file is left over from another test.
class SSMTest : public ::testing::Test {
 protected:
  // emplace leaves a key that is already present alone, so entries in extra win over these
  // defaults. A caller can thus replace the endpoint and keep the rest.
  Options EnvKeys(const std::string& key_id, std::map<std::string, std::string> extra = {}) {
    extra.emplace("AWS_ACCESS_KEY_ID", key_id);
    extra.emplace("AWS_SECRET_ACCESS_KEY", kSecret);
    extra.emplace("AWS_SESSION_TOKEN", kToken);
    extra.emplace("AWS_REGION", "eu-west-1");
    extra.emplace("AWS_ENDPOINT_URL_SSM", ssm_.URL());
    return OptionsWithEnv(home_, extra);
  }

  TempDir home_;
  FakeSSM ssm_;
};

TEST_F(SSMTest, SendsASignedGetParameterAndReturnsTheValueUnchanged) {
  auto value = getSSMParam(Context::Background(), "/app/token", EnvKeys("GOOD"));
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, "  tok\n");

  std::lock_guard lock(ssm_.mu);
  // An absent header reads as an empty string, so the comparison fails with a message instead of
  // dereferencing end().
  auto header = [&](const char* name) {
    auto it = ssm_.last_headers.find(name);
    return it == ssm_.last_headers.end() ? std::string() : it->second;
  };
  EXPECT_EQ(header("X-Amz-Target"), "AmazonSSM.GetParameter");
  EXPECT_EQ(header("Content-Type"), "application/x-amz-json-1.1");
  EXPECT_EQ(header("X-Amz-Security-Token"), kToken);
  // Compared as text, so the order of the fields and the lack of spaces are pinned as well as the
  // values.
  EXPECT_EQ(ssm_.last_body, R"({"Name":"/app/token","WithDecryption":true})");
  std::string authz = header("Authorization");
  EXPECT_TRUE(authz.starts_with("AWS4-HMAC-SHA256 Credential=GOOD/")) << authz;
  // Region and service close the credential scope. The date in front of them changes from day to
  // day and is left out of the match.
  EXPECT_NE(authz.find("/eu-west-1/ssm/aws4_request, "), std::string::npos) << authz;
  EXPECT_NE(authz.find("SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-amz-target, "),
            std::string::npos)
      << authz;
}

// Whole texts are compared, so a change of wording in any layer shows here. STALE is refused
// before the name is looked at, which is why it can ask for a parameter that exists. The reply to
// /app/huge is 4194305 bytes, one more than 4 MiB.
TEST_F(SSMTest, ErrorsCarryTheServiceErrorAndNoSecret) {
  struct Case {
    std::string name, key_id, text;
  } cases[] = {
      {"/app/missing", "GOOD",
       "ssm get-parameter /app/missing: https response error StatusCode: 400, RequestID: req-1, ParameterNotFound: "
       "Parameter /app/missing not found."},
      {"/app/namespaced", "GOOD",
       "ssm get-parameter /app/namespaced: https response error StatusCode: 400, RequestID: req-1, ParameterNotFound"},
      {"/app/token", "STALE",
       "ssm get-parameter /app/token: https response error StatusCode: 400, RequestID: req-1, "
       "UnrecognizedClientException: The security token included in the request is invalid."},
      {"/app/empty", "GOOD", "ssm get-parameter returned no value"},
      {"/app/\xff", "GOOD", "ssm get-parameter /app/\xff: the parameter name is not valid UTF-8"},
      {"/app/huge", "GOOD",
       "ssm get-parameter /app/huge: POST " + Quote(ssm_.URL() + "/") + ": response body larger than the limit of 4 MiB"},
  };
  for (const auto& c : cases) {
    auto value = getSSMParam(Context::Background(), c.name, EnvKeys(c.key_id));
    ASSERT_FALSE(value) << c.name;
    EXPECT_EQ(value.error().Text(), c.text);
    EXPECT_EQ(value.error().Text().find(kSecret), std::string::npos);
    EXPECT_EQ(value.error().Text().find(kToken), std::string::npos);
  }
}

TEST_F(SSMTest, ConfigAndNetworkFailures) {
  // Keys but no region: the expected text starts at loading the config, with no get-parameter
  // prefix.
  auto no_region = getSSMParam(Context::Background(), "/app/token",
                                   OptionsWithEnv(home_, {{"AWS_ACCESS_KEY_ID", "GOOD"}, {"AWS_SECRET_ACCESS_KEY", "x"}}));
  ASSERT_FALSE(no_region);
  EXPECT_EQ(no_region.error().Text(), "load aws config: no AWS region: set AWS_REGION or region in profile \"default\"");

  // A port nobody listens on: take one from a server that is gone again.
  std::string dead_url;
  {
    FakeServer gone;
    gone.Start();
    dead_url = gone.URL();
  }
  // EnvKeys keeps the endpoint passed here instead of the fixture's own.
  auto refused = getSSMParam(Context::Background(), "/app/token", EnvKeys("GOOD", {{"AWS_ENDPOINT_URL_SSM", dead_url}}));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("ssm get-parameter /app/token: POST " + Quote(dead_url + "/") + ": "))
      << refused.error().Text();
  // Leaves out the first letter so that both "Connect" and "connect" match.
  EXPECT_NE(refused.error().Text().find("onnect"), std::string::npos) << refused.error().Text();
}

TEST_F(SSMTest, TheContextBoundsTheExchange) {
  // Far longer than the 200 ms each call below is given, so a reply can't win the race.
  ssm_.delay_ms = 3000;
  auto start = std::chrono::steady_clock::now();
  auto late = getSSMParam(Context::Background().WithTimeout(std::chrono::milliseconds(200)), "/app/token",
                              EnvKeys("GOOD"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Text(), "ssm get-parameter /app/token: POST " + Quote(ssm_.URL() + "/") + ": context deadline exceeded");

  auto ctx = Context::Background().WithCancel();
  // Cancels from a second thread while the main one is blocked in the call. It is joined before
  // the next ASSERT, since returning with a joinable thread would end the process.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ctx.Cancel();
  });
  auto cancelled = getSSMParam(ctx, "/app/token", EnvKeys("GOOD"));
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().Text(), "ssm get-parameter /app/token: POST " + Quote(ssm_.URL() + "/") + ": context canceled");
  // Covers both calls. Each should stop after about 200 ms, and a total under 2500 ms is less than
  // one full delay of 3000 ms, so neither waited for its reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // Releases handlers still sleeping, within about one 5 ms slice, so they don't hold up the
  // server's teardown.
  ssm_.delay_ms = 0;
}

// Stale keys in the credentials file shadow the working keys of the config file.
TEST_F(SSMTest, ResolverRetriesWithoutTheCredentialsFileAndNotesIt) {
  home_.Write("aws-credentials", "[default]\naws_access_key_id = STALE\naws_secret_access_key = old\n");
  home_.Write("aws-config", "[default]\naws_access_key_id = GOOD\naws_secret_access_key = new\nregion = eu-west-1\n");
  std::ostringstream notes;
  SSMResolverSettings settings{OptionsWithEnv(home_, {{"AWS_ENDPOINT_URL_SSM", ssm_.URL()}}), "ostrel-kdl-write", &notes};
  auto value = ssmTokenResolver(Context::Background(), "/app/token", settings);
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, "  tok\n");
  EXPECT_EQ(notes.str(),
            "ostrel-kdl-write: note: ignored ~/.aws/credentials (it was shadowing an SSO profile); remove the stale "
            "static keys to silence this\n");
  // One refused request with STALE and one retry with GOOD.
  EXPECT_EQ(ssm_.requests, 2);
}

// No config file is written here, so the retry has no other keys to find. The region comes from
// the environment so that the first attempt reaches the service and gets the error that must
// survive.
TEST_F(SSMTest, ResolverKeepsTheFirstErrorWhenBothAttemptsFail) {
  home_.Write("aws-credentials", "[default]\naws_access_key_id = STALE\naws_secret_access_key = old\n");
  std::ostringstream notes;
  SSMResolverSettings settings{
      OptionsWithEnv(home_, {{"AWS_ENDPOINT_URL_SSM", ssm_.URL()}, {"AWS_REGION", "eu-west-1"}}), "x", &notes};
  auto value = ssmTokenResolver(Context::Background(), "/app/token", settings);
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().Text().find("UnrecognizedClientException"), std::string::npos) << value.error().Text();
  EXPECT_TRUE(notes.str().empty());
}

// A success must cause neither a second request nor a note.
TEST_F(SSMTest, ResolverCallsOnceWhenTheFirstAttemptWorks) {
  std::ostringstream notes;
  SSMResolverSettings settings{EnvKeys("GOOD"), "x", &notes};
  auto value = ssmTokenResolver(Context::Background(), "/app/token", settings);
  ASSERT_TRUE(value);
  EXPECT_EQ(ssm_.requests, 1);
  EXPECT_TRUE(notes.str().empty());
}

}  // namespace
}  // namespace ostrel::aws
