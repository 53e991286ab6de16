// SSO role credentials: the cached token of `aws sso login` exchanged at a
// fake portal on 127.0.0.1.
#include <gtest/gtest.h>

#include <mutex>

#include "aws/config.h"
#include "aws/sso.h"
#include "aws_test_env.h"
#include "base/hex.h"
#include "base/sha1.h"
#include "support/httplib_server.h"

namespace ostrel::aws {
namespace {

using FakeServer = ostrel::test::HttplibServer;
using testing::OptionsWithEnv;
using testing::TempDir;

// Three shapes of profile: modern refers to a shared sso-session section, legacy carries the start
// URL and region itself, and broken names a section that doesn't exist. The space in "Reader Role"
// makes the query encoding matter.
constexpr char kConfig[] =
    "[profile modern]\n"
    "sso_session = corp\n"
    "sso_account_id = 111122223333\n"
    "sso_role_name = Reader Role\n"
    "region = eu-west-1\n"
    "[sso-session corp]\n"
    "sso_start_url = https://corp.awsapps.com/start\n"
    "sso_region = eu-west-1\n"
    "[profile legacy]\n"
    "sso_start_url = https://legacy.awsapps.com/start\n"
    "sso_region = us-east-2\n"
    "sso_account_id = 444455556666\n"
    "sso_role_name = Admin\n"
    "region = us-east-2\n"
    "[profile broken]\n"
    "sso_session = nowhere\n";

class SSOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.Write("aws-config", kConfig);
    portal_.server().Get("/federation/credentials", [this](const httplib::Request& req, httplib::Response& res) {
      // Held for the whole handler, which runs on a server thread. The request is recorded before
      // the token is checked, so a refused one leaves its traces too.
      std::lock_guard lock(mu_);
      seen_token_ = req.get_header_value("x-amz-sso_bearer_token");
      seen_role_ = req.get_param_value("role_name");
      seen_account_ = req.get_param_value("account_id");
      if (seen_token_ != "good-token") {
        res.status = 401;
        // The error type comes in a header here and has a suffix after a colon; the expected
        // client text keeps just the name before it.
        res.set_header("x-amzn-ErrorType", "UnauthorizedException:http://internal.amazon.com/coral/");
        res.set_content(R"({"message":"Session token not found or invalid"})", "application/json");
        return;
      }
      res.set_content(R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":"sso-secret",)"
                      R"("sessionToken":"sso-session-token","expiration":1900000000000}})",
                      "application/json");
    });
    portal_.Start();
  }

  // The file name is the lower-case hex SHA-1 of key: the session name for a profile with
  // sso_session, the start URL for a legacy one. The arguments go into the JSON unescaped, so they
  // must hold no quotes or backslashes.
  void CacheToken(const std::string& key, const std::string& token, const std::string& expires_at) {
    home_.Write(".aws/sso/cache/" + HexLower(Sha1Digest(key)) + ".json",
                R"({"accessToken":")" + token + R"(","expiresAt":")" + expires_at + R"(","region":"eu-west-1"})");
  }

  // A failure to load the profile and a failure to resolve it come back through the same Result,
  // so a test needn't know which step refused.
  Result<Credentials> Resolve(const std::string& profile_name) {
    auto options = OptionsWithEnv(home_, {{"AWS_PROFILE", profile_name}, {"AWS_ENDPOINT_URL_SSO", portal_.URL()}});
    auto profile = LoadProfile(options);
    if (!profile) return Fail(profile.error());
    return ResolveCredentials(Context::Background(), options, *profile);
  }

  TempDir home_;
  FakeServer portal_;
  // Guards the three seen_ fields, which the portal's handler writes.
  std::mutex mu_;
  std::string seen_token_, seen_role_, seen_account_;
};

TEST_F(SSOTest, SessionProfileExchangesTheCachedToken) {
  CacheToken("corp", "good-token", "2999-01-01T00:00:00Z");
  auto creds = Resolve("modern");
  ASSERT_TRUE(creds) << creds.error().Text();
  EXPECT_EQ(creds->AccessKeyId, "ASIASSO");
  EXPECT_EQ(creds->SecretAccessKey, "sso-secret");
  EXPECT_EQ(creds->SessionToken, "sso-session-token");
  EXPECT_EQ(creds->Source, "sso");
  std::lock_guard lock(mu_);
  EXPECT_EQ(seen_token_, "good-token");
  // The role arrives with its space intact, so it was encoded in the query and decoded again.
  EXPECT_EQ(seen_role_, "Reader Role");
  EXPECT_EQ(seen_account_, "111122223333");
}

TEST_F(SSOTest, LegacyProfileKeysTheCacheByStartURL) {
  // The expiry ends in UTC instead of Z, and this form must be accepted as well.
  CacheToken("https://legacy.awsapps.com/start", "good-token", "2999-01-01T00:00:00UTC");
  auto creds = Resolve("legacy");
  ASSERT_TRUE(creds) << creds.error().Text();
  EXPECT_EQ(creds->AccessKeyId, "ASIASSO");
  std::lock_guard lock(mu_);
  EXPECT_EQ(seen_account_, "444455556666");
}

TEST_F(SSOTest, ExpiredTokenAsksForALogin) {
  // The portal would accept this token, so the failure can come from nothing but its past expiry
  // date.
  CacheToken("corp", "good-token", "2020-01-01T00:00:00Z");
  auto creds = Resolve("modern");
  ASSERT_FALSE(creds);
  EXPECT_EQ(creds.error().Text(), "the SSO session has expired; run aws sso login");
  std::lock_guard lock(mu_);
  EXPECT_TRUE(seen_token_.empty()) << "an expired token must not be sent";
}

// The order matters: the first call needs an empty cache, and CacheToken fills it for the second.
TEST_F(SSOTest, FailuresNameTheCauseWithoutTheToken) {
  auto missing = Resolve("modern");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find("no cached SSO token at "), std::string::npos) << missing.error().Text();
  EXPECT_NE(missing.error().Text().find("run aws sso login"), std::string::npos);

  // The expiry lies far ahead, so the token is sent and the refusal comes from the portal.
  CacheToken("corp", "revoked-token", "2999-01-01T00:00:00Z");
  auto refused = Resolve("modern");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "sso get-role-credentials: StatusCode: 401, UnauthorizedException: Session token not found or invalid; "
            "run aws sso login");
  EXPECT_EQ(refused.error().Text().find("revoked-token"), std::string::npos);

  // A usable section for another session exists, but the error must name the one this profile
  // asked for.
  auto broken = Resolve("broken");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(),
            "profile \"broken\" names sso_session \"nowhere\" but the config has no [sso-session nowhere]");
}

}  // namespace
}  // namespace ostrel::aws
