#include "aws/sso.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "aws/crypto.h"
#include "aws/http_exchange.h"
#include "aws/json_member.h"
#include "aws/sigv4.h"
#include "aws/timestamp.h"

namespace ostrel::aws {
namespace {

constexpr std::string_view kRunLogin = "run aws sso login";

Result<std::string> ReadCachedToken(const Options& options, const SSOSettings& sso) {
  std::string path = SSOCachePath(options, sso);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("no cached SSO token at " + path + "; " + std::string(kRunLogin));
  std::stringstream buffer;
  buffer << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("the SSO token cache " + path + " is not a JSON object");
  std::string token = TextMember(doc, "accessToken");
  std::string expires = TextMember(doc, "expiresAt");
  if (token.empty()) return Fail("the SSO token cache " + path + " holds no accessToken; " + std::string(kRunLogin));
  auto when = ParseTimestamp(expires);
  if (!when) return Fail("the SSO token cache " + path + " has no valid expiresAt; " + std::string(kRunLogin));
  if (*when <= std::chrono::system_clock::now()) return Fail("the SSO session has expired; " + std::string(kRunLogin));
  return token;
}

std::string PortalBase(const Options& options, const SSOSettings& sso) {
  std::string base = options.SSOPortalEndpoint;
  if (base.empty()) base = LookupEnv(options, "AWS_ENDPOINT_URL_SSO").value_or("");
  if (base.empty()) base = "https://portal.sso." + sso.Region + ".amazonaws.com";
  while (base.ends_with('/')) base.pop_back();
  return base;
}

Error PortalError(const HttpReply& reply) {
  std::string type = reply.Header("x-amzn-ErrorType");
  type = type.substr(0, type.find(':'));
  nlohmann::json doc = nlohmann::json::parse(reply.Body, nullptr, false);
  std::string message = TextMember(doc, "message");
  if (message.empty()) message = TextMember(doc, "Message");
  if (type.empty()) type = TextMember(doc, "__type");
  if (type.empty()) type = "HTTP " + std::to_string(reply.Status);
  std::string text = "sso get-role-credentials: StatusCode: " + std::to_string(reply.Status) + ", " + type;
  if (!message.empty()) text += ": " + message;
  if (reply.Status == 401 || reply.Status == 403) text += "; " + std::string(kRunLogin);
  return Error::New(text);
}

Result<Credentials> ParseRoleCredentials(const std::string& body) {
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("roleCredentials") || !doc["roleCredentials"].is_object())
    return Fail("sso get-role-credentials: reply has no roleCredentials");
  const auto& role = doc["roleCredentials"];
  Credentials creds;
  creds.AccessKeyId = TextMember(role, "accessKeyId");
  creds.SecretAccessKey = TextMember(role, "secretAccessKey");
  creds.SessionToken = TextMember(role, "sessionToken");
  creds.Source = "sso";
  if (creds.AccessKeyId.empty() || creds.SecretAccessKey.empty())
    return Fail("sso get-role-credentials: reply lacks accessKeyId or secretAccessKey");
  // Clamped so an absurd value cannot overflow the clock's nanosecond count.
  constexpr long long kYear2200Millis = 7258118400000;
  if (auto it = role.find("expiration"); it != role.end() && it->is_number_integer())
    creds.Expires = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(std::clamp(it->get<long long>(), 0LL, kYear2200Millis)));
  return creds;
}

}  // namespace

std::string SSOCachePath(const Options& options, const SSOSettings& sso) {
  const std::string& key = sso.SessionName.empty() ? sso.StartURL : sso.SessionName;
  return HomeDir(options) + "/.aws/sso/cache/" + Sha1Hex(key) + ".json";
}

Result<Credentials> FetchSSOCredentials(const Context& ctx, const Options& options, const SSOSettings& sso) {
  if (sso.AccountId.empty() || sso.RoleName.empty() || sso.Region.empty())
    return Fail("the SSO profile needs sso_account_id, sso_role_name and sso_region");
  auto token = ReadCachedToken(options, sso);
  if (!token) return Fail(token.error());

  HttpCall call;
  call.URL = PortalBase(options, sso) + "/federation/credentials?role_name=" + UriEncode(sso.RoleName, false) +
             "&account_id=" + UriEncode(sso.AccountId, false);
  call.Headers = {{"x-amz-sso_bearer_token", *token}, {"Accept", "application/json"}};
  auto reply = Exchange(ctx, call, options.HTTPTimeout);
  if (!reply) return FailPrefix("sso get-role-credentials: ", reply.error());
  if (reply->Status != 200) return Fail(PortalError(*reply));
  return ParseRoleCredentials(reply->Body);
}

}  // namespace ostrel::aws
