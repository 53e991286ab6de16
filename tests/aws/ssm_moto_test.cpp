// The SSM provider against moto_server, an AWS-compatible endpoint on
// 127.0.0.1 that checks SigV4 signatures once its IAM simulation is on. One
// server for the whole suite; the parameter is written by the aws command line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "aws/ssm.h"
#include "aws_test_env.h"
#include "base/file.h"
#include "child_process.h"
#include "cli/dispatch.h"
#include "engine/mount.h"
#include "policy/parse.h"
#include "support/httplib_server.h"

namespace ostrel::aws {
namespace {

using testing::Child;
using testing::FindOnPath;
using testing::OptionsWithEnv;
using testing::TempDir;

// Runs parameter reads end to end against one moto_server process shared by the suite. Suite setup
// starts a local HTTP server and moto, stores three parameters, creates an IAM user with a key,
// and then turns signature checking on. That order matters, because the bootstrap keys used for
// provisioning stop working at the last step. If a step fails, its reason is kept and the tests
// are skipped instead of failed. Each test then supplies the created key through a different
// source, or a wrong one, and looks at the value or the error that comes back.
constexpr char kName[] = "/ostrel/moto/token";
// The tab and the trailing blank make the equality checks catch any trimming or splitting between
// the command line, the service and the provider.
constexpr char kValue[] = "moto s3cret\twith blanks ";
constexpr char kRegion[] = "us-east-1";
constexpr char kApiKey[] = "signoz-k3y";

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The
// socket is closed again so that moto_server can bind the number itself, so it should be used
// right away. A failure gives 0.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// What is costly to start is static and shared by all tests of the suite, while home_ belongs to
// one test. googletest builds a new fixture object for each test, so shared files written by one
// are not seen by the next.
class MotoSSM : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!FindOnPath("moto_server") || !FindOnPath("aws")) {
      skip_reason_ = "moto_server or the aws command line is not on PATH";
      return;
    }
    // The directory comes first because it holds moto's HOME and log. The observability server
    // must be up before Provision, which stores its port in a parameter.
    dir_ = std::make_unique<TempDir>();
    StartObservabilityServer();
    int port = FreeLoopbackPort();
    url_ = "http://127.0.0.1:" + std::to_string(port);
    server_ = std::make_unique<Child>(std::vector<std::string>{"moto_server", "-H", "127.0.0.1", "-p", std::to_string(port)},
                                      std::map<std::string, std::string>{{"HOME", dir_->path()}}, *dir_ / "moto.log");
    if (!server_->started() || !WaitUntilUp(port)) {
      skip_reason_ = "moto_server did not start (see " + (*dir_ / "moto.log") + ")";
      return;
    }
    if (auto failure = Provision(); !failure.empty()) skip_reason_ = failure;
  }

  // The server process is ended before the directory that holds its log and HOME goes away. After
  // an early skip these pointers are still null, and resetting them does nothing.
  static void TearDownTestSuite() {
    server_.reset();
    api_.reset();
    dir_.reset();
  }

  // Stands in for the observability server: answers the dashboard listing
  // and remembers the key it was sent.
  static void StartObservabilityServer() {
    api_ = std::make_unique<test::HttplibServer>();
    // The lambda needs no capture because the member it writes is static. It runs on a thread of
    // the server, so a test should read the key only after its own request has returned.
    api_->server().Get("/api/v1/dashboards", [](const httplib::Request& req, httplib::Response& res) {
      api_key_seen_ = req.get_header_value("Signoz-Api-Key");
      res.set_content(R"({"data":[{"title":"checkout latency"}]})", "application/json");
    });
    api_->Start();
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
  }

  // Any HTTP answer counts as up, whatever its status, since the result is true as soon as a
  // response arrived. When connections are refused at once, 300 rounds of 100 ms give moto about
  // 30 seconds to start.
  static bool WaitUntilUp(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::milliseconds(200));
    for (int i = 0; i < 300; ++i) {
      if (auto res = client.Get("/moto-api/data.json")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Starts the aws command line against moto with throwaway bootstrap keys
  // (accepted while moto's IAM simulation is still off) and a private HOME.
  static std::unique_ptr<Child> Aws(std::vector<std::string> args) {
    args.insert(args.begin(), "aws");
    args.insert(args.end(), {"--output", "json", "--endpoint-url", url_});
    // The child is returned while still running, so several commands can overlap, and the caller
    // must Wait for the exit status. Child removes inherited AWS_* variables, so the developer's
    // own profile or keys cannot get in. The empty AWS_PAGER keeps the command from opening a
    // pager.
    return std::make_unique<Child>(args, std::map<std::string, std::string>{{"HOME", dir_->path()},
                                                                             {"AWS_ACCESS_KEY_ID", "bootstrap"},
                                                                             {"AWS_SECRET_ACCESS_KEY", "bootstrap"},
                                                                             {"AWS_DEFAULT_REGION", kRegion},
                                                                             {"AWS_PAGER", ""}});
  }

  // Moto routes a request by the service named in its Authorization scope;
  // the signature itself is not looked at while the IAM simulation is off.
  static std::string IamCall(httplib::Params params) {
    params.emplace("Version", "2010-05-08");
    httplib::Client client(url_);
    httplib::Headers headers = {
        {"Authorization", "AWS4-HMAC-SHA256 Credential=bootstrap/20260101/us-east-1/iam/aws4_request, "
                          "SignedHeaders=host, Signature=00"}};
    auto res = client.Post("/", headers, params);
    // No connection and any status other than 200 both become an empty string, so callers need
    // just one check.
    return res && res->status == 200 ? res->body : std::string();
  }

  // Takes the first element with exactly this tag and no attributes. For UserName in
  // "<UserName>reader</UserName>" the start moves from 0 to 10 (8 letters and 2 brackets), the
  // closing tag is found at 16, and 6 characters are returned. Entities are not decoded, and an
  // absent element gives an empty string.
  static std::string XmlElement(const std::string& xml, const std::string& tag) {
    auto start = xml.find("<" + tag + ">");
    if (start == std::string::npos) return {};
    start += tag.size() + 2;
    return xml.substr(start, xml.find("</" + tag + ">", start) - start);
  }

  // An IAM user allowed to read parameters and its access key (over moto's
  // IAM query API, quicker than the command line), one SecureString parameter
  // written by the aws command line; then moto's IAM simulation is switched
  // on, from which point every request must carry a valid signature of a
  // known key.
  static std::string Provision() {
    // The three commands are started without waiting, so they run side by side while the IAM calls
    // below go on.
    auto parameter = Aws({"ssm", "put-parameter", "--name", kName, "--type", "SecureString", "--value", kValue});
    // Given as JSON input: the command line would fetch a --value that looks like a URL.
    auto url = Aws({"ssm", "put-parameter", "--cli-input-json",
                    R"({"Name": "/ostrel/signoz/url", "Type": "String", "Value": "http://127.0.0.1:)" +
                        std::to_string(api_->port()) + R"(/"})"});
    auto apiKey = Aws({"ssm", "put-parameter", "--name", "/ostrel/signoz/api-key", "--type", "SecureString", "--value",
                    kApiKey});
    const std::string policy =
        R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"ssm:GetParameter","Resource":"*"}]})";
    // The && stops at the first failure, so a policy is not attached to a user that was not
    // created.
    bool ok = !IamCall({{"Action", "CreateUser"}, {"UserName", "reader"}}).empty() &&
              !IamCall({{"Action", "PutUserPolicy"}, {"UserName", "reader"}, {"PolicyName", "read-ssm"},
                        {"PolicyDocument", policy}})
                   .empty();
    std::string key = IamCall({{"Action", "CreateAccessKey"}, {"UserName", "reader"}});
    key_id_ = XmlElement(key, "AccessKeyId");
    secret_ = XmlElement(key, "SecretAccessKey");
    // Waiting here is also what keeps the order: the writes use bootstrap keys, so they must be
    // finished before authentication is switched on. A command that never started gives -1 and is
    // caught too. If one fails, the others are terminated by their destructors.
    if (parameter->Wait() != 0 || url->Wait() != 0 || apiKey->Wait() != 0) return "aws ssm put-parameter against moto failed";
    if (!ok || key_id_.empty() || secret_.empty()) return "creating an IAM user and key in moto failed";

    httplib::Client client(url_);
    auto res = client.Post("/moto-api/reset-auth", "0", "text/plain");
    if (!res || res->status != 200) return "moto refused to switch on request authentication";
    return "";
  }

  // emplace leaves an entry the test has already set, so a test can still choose its own endpoint
  // or region. The environment is kept in home_ and so lives until the test ends.
  Options Env(std::map<std::string, std::string> vars) {
    vars.emplace("AWS_ENDPOINT_URL_SSM", url_);
    vars.emplace("AWS_REGION", kRegion);
    return OptionsWithEnv(home_, vars);
  }
  // Returns just the two settings, so the caller must put a section header before them. The final
  // newline lets more lines follow.
  std::string StaticKeys(const std::string& key_id, const std::string& secret) {
    return "aws_access_key_id = " + key_id + "\naws_secret_access_key = " + secret + "\n";
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<Child> server_;
  // An empty skip_reason_ means that setup succeeded and the tests may run.
  static inline std::string url_, key_id_, secret_, skip_reason_;
  static inline std::unique_ptr<test::HttplibServer> api_;
  static inline std::string api_key_seen_;
  TempDir home_;
};

TEST_F(MotoSSM, ReadsTheParameterWithEnvironmentCredentials) {
  auto value = getSSMParam(Context::Background(), kName,
                               Env({{"AWS_ACCESS_KEY_ID", key_id_}, {"AWS_SECRET_ACCESS_KEY", secret_}}));
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, kValue);
}

// Env({}) carries endpoint and region but no keys, so the chain has to go on to the file.
TEST_F(MotoSSM, ReadsTheParameterWithCredentialsFileKeys) {
  home_.Write("aws-credentials", "[default]\n" + StaticKeys(key_id_, secret_));
  auto value = getSSMParam(Context::Background(), kName, Env({}));
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, kValue);
}

TEST_F(MotoSSM, ReadsTheParameterWithAConfigProfile) {
  home_.Write("aws-config", "[profile app]\nregion = " + std::string(kRegion) + "\nendpoint_url = " + url_ + "\n" +
                                StaticKeys(key_id_, secret_));
  auto value = getSSMParam(Context::Background(), kName,
                               OptionsWithEnv(home_, {{"AWS_PROFILE", "app"}}));  // region and endpoint from the profile
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, kValue);
}

TEST_F(MotoSSM, ReadsTheParameterWithCredentialProcess) {
  // The directory name has a blank, which is why the profile line below puts the path in double
  // quotes. Passing the JSON as an argument to '%s' keeps printf from reading anything in the
  // secret as a format.
  std::string helper = home_.Write("bin dir/creds.sh",
                                   "#!/bin/sh\nprintf '%s' '{\"Version\": 1, \"AccessKeyId\": \"" + key_id_ +
                                       "\", \"SecretAccessKey\": \"" + secret_ +
                                       "\", \"Expiration\": \"2100-01-01T00:00:00Z\"}'\n",
                                   true);
  home_.Write("aws-config", "[default]\ncredential_process = \"" + helper + "\"\n");
  auto value = getSSMParam(Context::Background(), kName, Env({}));
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, kValue);
}

TEST_F(MotoSSM, MissingParameterCarriesTheServiceError) {
  auto value = getSSMParam(Context::Background(), "/ostrel/moto/missing",
                               Env({{"AWS_ACCESS_KEY_ID", key_id_}, {"AWS_SECRET_ACCESS_KEY", secret_}}));
  ASSERT_FALSE(value);
  const std::string& text = value.error().Text();
  EXPECT_TRUE(text.starts_with("ssm get-parameter /ostrel/moto/missing: ")) << text;
  EXPECT_NE(text.find("ParameterNotFound: Parameter /ostrel/moto/missing not found."), std::string::npos) << text;
}

// The key ID is a real one, so moto finds the user and fails on the signature itself. An unknown
// ID would end in InvalidClientTokenId, as in the next test. The secret in use must not show up in
// the error.
TEST_F(MotoSSM, AWrongSignatureIsRefused) {
  const std::string wrong_secret = "not-the-secret-at-all";
  auto value = getSSMParam(Context::Background(), kName,
                               Env({{"AWS_ACCESS_KEY_ID", key_id_}, {"AWS_SECRET_ACCESS_KEY", wrong_secret}}));
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().Text().find("StatusCode: 403"), std::string::npos) << value.error().Text();
  EXPECT_NE(value.error().Text().find("SignatureDoesNotMatch"), std::string::npos) << value.error().Text();
  EXPECT_EQ(value.error().Text().find(wrong_secret), std::string::npos);
}

TEST_F(MotoSSM, StaleCredentialsFileKeysAreSkippedWithANote) {
  // Both files define "work", and the credentials file ranks first, so its unknown key shadows the
  // good one in aws-config. The resolver must get past the refusal to the config keys and write
  // exactly one note about it.
  home_.Write("aws-credentials", "[work]\n" + StaticKeys("AKIASTALESTALESTALE0", "stale-secret"));
  home_.Write("aws-config", "[profile work]\nregion = " + std::string(kRegion) + "\n" + StaticKeys(key_id_, secret_));
  std::ostringstream notes;
  SSMResolverSettings settings{OptionsWithEnv(home_, {{"AWS_PROFILE", "work"}, {"AWS_ENDPOINT_URL_SSM", url_}}),
                               "ostrel-kdl-write", &notes};
  auto value = ssmTokenResolver(Context::Background(), kName, settings);
  ASSERT_TRUE(value) << value.error().Text();
  EXPECT_EQ(*value, kValue);
  EXPECT_EQ(notes.str(), ShadowNote("ostrel-kdl-write") + "\n");

  // The first attempt alone is refused: moto does check who signed.
  auto first = getSSMParam(Context::Background(), kName,
                               OptionsWithEnv(home_, {{"AWS_PROFILE", "work"}, {"AWS_ENDPOINT_URL_SSM", url_}}));
  ASSERT_FALSE(first);
  EXPECT_NE(first.error().Text().find("InvalidClientTokenId"), std::string::npos) << first.error().Text();
}

// The embedded observability policy reads its base URL and its API key from
// SSM; mounted with the ssm provider, a real request goes to the URL moto
// holds and carries the key moto holds, while a dry run resolves neither.
TEST_F(MotoSSM, ObservabilitySurfaceTakesBaseURLAndKeyFromSSM) {
  auto policyText = ReadFile(OSTREL_SOURCE_DIR "/src/app/surfaces/signoz.kdl");
  auto description = ReadFile(OSTREL_SOURCE_DIR "/src/app/surfaces/signoz.openapi.json");
  ASSERT_TRUE(policyText && description);
  std::string text = *policyText;
  const std::pair<std::string, std::string> settings[] = {{"@OSTREL_SIGNOZ_URL_PARAM@", "/ostrel/signoz/url"},
                                                           {"@OSTREL_SIGNOZ_KEY_PARAM@", "/ostrel/signoz/api-key"}};
  for (const auto& [name, value] : settings) {
    // Replaces each occurrence of the placeholder. The loop ends because the inserted path does
    // not contain the placeholder's name.
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  }
  auto file = policy::Parse(text);
  ASSERT_TRUE(file) << file.error().Text();

  SSMResolverSettings resolver{Env({{"AWS_ACCESS_KEY_ID", key_id_}, {"AWS_SECRET_ACCESS_KEY", secret_}}), "x"};
  engine::Config config;
  // The config holds a pointer to the parsed policy, so file has to stay in scope for as long as
  // the config is used.
  config.Trelkfile = &*file;
  config.Spec = *description;
  // The settings are captured by value, so the provider does not depend on the local variable. The
  // environment they point at is still owned by home_.
  config.Providers = {{"ssm", [resolver](const Context& ctx, const std::string& path) {
                         return ssmTokenResolver(ctx, path, resolver);
                       }}};
  auto built = engine::Build(config);
  ASSERT_TRUE(built) << built.error().Text();
  cli::Command root("x");
  root.AddCommand(std::move(*built));

  auto run = [&](std::vector<std::string> argv) {
    std::ostringstream out, err;
    auto status = cli::Dispatch(root, argv, Context::Background(), out, err);
    EXPECT_TRUE(status) << status.error().Text();
    return out.str();
  };
  std::string dry = run({"x", "signoz", "dashboard", "list", "--dry-run", "--output", "json"});
  EXPECT_NE(dry.find("\"url\": \"{base-url:ssm /ostrel/signoz/url}/api/v1/dashboards\""), std::string::npos) << dry;
  EXPECT_NE(dry.find("\"SIGNOZ-API-KEY\": \"\\u003credacted\\u003e\""), std::string::npos) << dry;
  // This has to come before the real run below. The key is recorded by the dashboard handler, so
  // an empty value shows that no request carrying a key has reached it.
  EXPECT_TRUE(api_key_seen_.empty());

  // The title comes from the handler's fixed reply. Getting it shows that the stored URL, which
  // ends in a slash, and the path /api/v1/dashboards were joined into the registered route.
  std::string listed = run({"x", "signoz", "dashboard", "list", "--query", "data[0].title", "--output", "text"});
  EXPECT_EQ(listed, "checkout latency\n");
  EXPECT_EQ(api_key_seen_, kApiKey);
}

}  // namespace
}  // namespace ostrel::aws
