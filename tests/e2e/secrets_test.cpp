// No credential in any text the program prints or keeps: answers that echo
// the request back, a base URL whose password the request needs but no line
// may show, and error bodies quoted only in part.
#include <gmock/gmock.h>

#include "e2e_harness.h"
#include "local/base64.h"
#include "raw_server.h"

namespace ostrel::e2e {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// What a careless or hostile server answers: its status, then the request as
// it arrived, credentials and all.
Reply Echo(int status, const test::RecordedRequest& req) {
  std::string body = req.method + " " + req.path + "?" + req.raw_query + "\n";
  for (const auto& [name, value] : req.headers) body += name + ": " + value + "\n";
  return Reply{status, {}, body, "text/plain"};
}

class Secrets : public E2E {
 protected:
  // Every text the run left (stdout, stderr, the audit log) is free of each
  // of `secrets`.
  void ExpectNowhere(const test::ProcessResult& r, const std::vector<std::string>& secrets) {
    std::string audit = test::ReadFileOrEmpty(AuditPath());
    for (const auto& secret : secrets) {
      EXPECT_THAT(r.out, Not(HasSubstr(secret))) << secret;
      EXPECT_THAT(r.err, Not(HasSubstr(secret))) << secret;
      EXPECT_THAT(audit, Not(HasSubstr(secret))) << secret;
    }
  }
};

struct EchoCase {
  const char* name;
  std::vector<std::string> args;
  const char* secret;
};
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class EchoedCredential : public Secrets, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoedCredential, IsRedactedOnStderrAndInTheAuditLine) {
  const auto& c = GetParam();
  server_.Handle("GET", "*", [](const test::RecordedRequest& req) { return Echo(401, req); });
  auto r = Run(c.args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, AllOf(StartsWith("ostrel-kdl-write: GET " + server_.url() + "/"),
                           HasSubstr(" -> 401 Unauthorized: GET "), HasSubstr("<redacted>")));
  auto record = SingleAuditRecord();
  EXPECT_THAT(Str(record, "error"), AllOf(StartsWith("GET "), HasSubstr("<redacted>")));
  ExpectNowhere(r, {c.secret});
  // The credential still went out: only its echo is hidden.
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  std::string sent = reqs[0].raw_query;
  for (const auto& header : reqs[0].headers) sent += "\n" + header.second;
  EXPECT_THAT(sent, HasSubstr(c.secret));
}

INSTANTIATE_TEST_SUITE_P(
    E2E, EchoedCredential,
    ::testing::Values(EchoCase{"HeaderToken", {"ops", "shop", "item", "get", "acme-1", "n"}, kShopKey},
                      EchoCase{"Bearer", {"ops", "bear", "widget", "get", "7"}, kBearToken},
                      EchoCase{"QueryParameter", {"ops", "qp", "thing", "list", "--z", "1"}, kQueryKey}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason phrase is the server's text too, and lands in the "ok: " line.
TEST_F(Secrets, EchoInTheReasonPhraseIsRedactedInTheOkLine) {
  RawServer raw(std::string("HTTP/1.1 200 seen ") + kShopKey + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = raw.url();
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: GET " + raw.url() + "/items/acme-1/n -> 200 seen <redacted>\n");
  ExpectNowhere(r, {kShopKey});
}

// A base URL from a value chain may carry a password: the request sends it
// (as Basic authorization), no line shows it.
class PasswordInBaseURL : public Secrets {
 protected:
  static constexpr const char* kUser = "e2e-user";
  static constexpr const char* kPassword = "base-url-pass-7";

  std::map<std::string, std::string> EnvWithPassword(const std::string& url) const {
    auto env = Env();
    env["OSTREL_E2E_BASE_URL"] = "http://" + std::string(kUser) + ":" + kPassword + "@" + url.substr(7);
    return env;
  }
  std::string Basic() const { return local::Base64Encode(std::string(kUser) + ":" + kPassword); }
  std::vector<std::string> Secret() const { return {kPassword, std::string(kUser) + ":", Basic()}; }
};

TEST_F(PasswordInBaseURL, OkLineShowsTheURLWithoutUserInfo) {
  server_.Handle("DELETE", "/items/acme-1/n", Reply{204, {}, ""});
  auto r = RunWith({"ops", "shop", "item", "delete", "acme-1", "n"}, EnvWithPassword(server_.url()));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: DELETE " + server_.url() + "/items/acme-1/n -> 204 No Content\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Str(SingleAuditRecord(), "decision"), "accept");
  ExpectNowhere(r, Secret());
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("Authorization"), "Basic " + Basic());
}

TEST_F(PasswordInBaseURL, ErrorLinesShowTheURLWithoutUserInfo) {
  server_.Handle("GET", "*", [](const test::RecordedRequest& req) { return Echo(404, req); });
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, EnvWithPassword(server_.url()));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, AllOf(StartsWith("ostrel-kdl-write: GET " + server_.url() + "/items/acme-1/n -> 404 Not Found: "),
                           HasSubstr("Basic <redacted>")));
  EXPECT_THAT(Str(SingleAuditRecord(), "error"), StartsWith("GET " + server_.url() + "/items/acme-1/n -> 404"));
  ExpectNowhere(r, Secret());

  // An unreachable server: the client's own message names the URL.
  r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, EnvWithPassword("http://127.0.0.1:1"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: GET \"http://127.0.0.1:1/items/acme-1/n\": "));
  EXPECT_EQ(AuditLines().size(), 2u);
  ExpectNowhere(r, Secret());
}

// ---- Error bodies are quoted in part ----

constexpr size_t kQuoted = OSTREL_MAX_QUOTED_BODY_BYTES;

struct HugeBodyCase {
  const char* name;
  std::string body;
  std::string quoted;  // what the message shows of it
};
void PrintTo(const HugeBodyCase& c, std::ostream* os) { *os << c.name; }

std::string MoreBytes(size_t n) { return " ... (" + std::to_string(n) + " more bytes)"; }

std::vector<HugeBodyCase> HugeBodies() {
  const size_t total = 120 * 1000;
  // "é" is two bytes: after one "x" the bound falls inside one of them.
  std::string accents = "x";
  while (accents.size() < total) accents += "\xc3\xa9";
  size_t whole = kQuoted % 2 == 0 ? kQuoted - 1 : kQuoted;
  // A credential echoed across the bound is left out whole.
  std::string straddling = std::string(kQuoted - 5, 'a') + kShopKey;
  straddling += std::string(total - straddling.size(), 'b');
  return {
      {"Plain", std::string(total, 'z'), std::string(kQuoted, 'z') + MoreBytes(total - kQuoted)},
      {"CutBeforeACharacter", accents, accents.substr(0, whole) + MoreBytes(accents.size() - whole)},
      {"CutBeforeACredential", straddling, std::string(kQuoted - 5, 'a') + MoreBytes(total - (kQuoted - 5))},
  };
}

class HugeErrorBody : public Secrets, public ::testing::WithParamInterface<HugeBodyCase> {};

TEST_P(HugeErrorBody, IsQuotedUpToTheBoundInTheMessageAndTheAuditLine) {
  const auto& c = GetParam();
  server_.Handle("GET", "/items/acme-1/n", Reply{500, {}, c.body, "text/plain"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 1);
  std::string message = "GET " + server_.url() + "/items/acme-1/n -> 500 Internal Server Error: " + c.quoted;
  EXPECT_EQ(r.err, "ostrel-kdl-write: " + message + "\n");
  EXPECT_EQ(Str(SingleAuditRecord(), "error"), message);
  EXPECT_LT(test::ReadFileOrEmpty(AuditPath()).size(), kQuoted + 1024);
  ExpectNowhere(r, {kShopKey});
}

INSTANTIATE_TEST_SUITE_P(E2E, HugeErrorBody, ::testing::ValuesIn(HugeBodies()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::e2e
