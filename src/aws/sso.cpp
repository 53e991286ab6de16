/*
 * Trades the SSO token cached on disk for temporary role credentials. FetchSSOCredentials checks
 * the profile settings, has ReadCachedToken find and check the token, and sends it to the portal
 * in a header; the reply then goes to ParseRoleCredentials or PortalError. Settings and token are
 * checked before any network call. Nothing here renews a token: an expired or missing one ends in
 * an error that tells the user to log in.
 */
#include "aws/sso.h"

#include <algorithm>
#include <cmath>

#include "aws/json_member.h"
#include "aws/service_client.h"
#include "aws/sigv4.h"
#include "aws/timestamp.h"
#include "base/hex.h"
#include "base/regular_file.h"
#include "base/sha1.h"
#include "json/parse.h"

namespace ostrel::aws {
namespace {

constexpr std::string_view kRunLogin = "run aws sso login";

// Each way the cache can fail has its own message, and the login hint is added where a new login
// would replace the missing or stale data.
Result<std::string> ReadCachedToken(const Options& options, const SSOSettings& sso) {
  std::string path = SSOCachePath(options, sso);
  auto content = ReadRegularFileIfPresent(path, MaxInputBytes());
  if (!content) return std::unexpected(content.error());
  if (!*content) return Fail("no cached SSO token at " + path + "; " + std::string(kRunLogin));
  auto doc = json::Parse(**content);
  if (!doc || !doc->is_object()) return Fail("the SSO token cache " + path + " is not a JSON object");
  std::string token = TextMember(*doc, "accessToken");
  std::string expires = TextMember(*doc, "expiresAt");
  if (token.empty()) return Fail("the SSO token cache " + path + " holds no accessToken; " + std::string(kRunLogin));
  auto when = ParseTimestamp(expires);
  if (!when) return Fail("the SSO token cache " + path + " has no valid expiresAt; " + std::string(kRunLogin));
  // A token that expires at this very instant already counts as expired.
  if (*when <= std::chrono::system_clock::now()) return Fail("the SSO session has expired; " + std::string(kRunLogin));
  return token;
}

// The option wins over the environment variable, which wins over the regional default. Trailing
// slashes are removed because the caller appends a path that begins with one.
std::string PortalBase(const Options& options, const SSOSettings& sso) {
  std::string base = options.SSOPortalEndpoint;
  if (base.empty()) base = NonEmpty(EnvironmentOf(options), "AWS_ENDPOINT_URL_SSO").value_or("");
  if (base.empty()) base = "https://portal.sso." + sso.Region + ".amazonaws.com";
  while (base.ends_with('/')) base.pop_back();
  return base;
}

Error PortalError(const http::Response& reply) {
  std::string type = http::FindHeader(reply.headers, "x-amzn-ErrorType").value_or("");
  type = type.substr(0, type.find(':'));
  // A body that is not JSON becomes a default value, from which TextMember reads empty texts, so
  // the fallbacks below still apply.
  json::Value doc = json::Parse(reply.body).value_or(json::Value());
  std::string message = TextMember(doc, "message");
  if (message.empty()) message = TextMember(doc, "Message");
  if (type.empty()) type = TextMember(doc, "__type");
  // With no type anywhere, a 502 reply reads "StatusCode: 502, HTTP 502".
  if (type.empty()) type = "HTTP " + std::to_string(reply.status);
  std::string text = "sso get-role-credentials: StatusCode: " + std::to_string(reply.status) + ", " + type;
  if (!message.empty()) text += ": " + message;
  // The portal can refuse a token whose cached expiry is still ahead, so these two statuses also
  // carry the login hint.
  if (reply.status == 401 || reply.status == 403) text += "; " + std::string(kRunLogin);
  return Error::New(text);
}

// Both keys are required, while a missing session token or expiry is accepted and left empty. The
// error texts never quote the body, as it may hold the secret key.
Result<Credentials> ParseRoleCredentials(const std::string& body) {
  auto doc = json::Parse(body);
  const json::Value* found = doc ? doc->Find("roleCredentials") : nullptr;
  if (found == nullptr || !found->is_object()) return Fail("sso get-role-credentials: reply has no roleCredentials");
  const json::Value& role = *found;
  Credentials creds;
  creds.AccessKeyId = TextMember(role, "accessKeyId");
  creds.SecretAccessKey = TextMember(role, "secretAccessKey");
  creds.SessionToken = TextMember(role, "sessionToken");
  creds.Source = "sso";
  if (creds.AccessKeyId.empty() || creds.SecretAccessKey.empty())
    return Fail("sso get-role-credentials: reply lacks accessKeyId or secretAccessKey");
  // Clamped so an absurd value cannot overflow the clock's nanosecond count.
  constexpr double kYear2200Millis = 7258118400000;
  if (const json::Value* at = role.Find("expiration"); at != nullptr && at->is_number()) {
    double millis = at->as_number();
    // The expiry is in milliseconds since the epoch. A fractional number or NaN fails this test
    // and leaves Expires unset; a negative one is clamped to 0, the epoch itself. The upper bound,
    // 7258118400000 ms, is about 7.26e18 ns and fits below the signed 64-bit limit of about
    // 9.22e18.
    if (millis == std::trunc(millis))
      creds.Expires = std::chrono::system_clock::time_point(
          std::chrono::milliseconds(static_cast<long long>(std::clamp(millis, 0.0, kYear2200Millis))));
  }
  return creds;
}

}  // namespace

// The session name takes precedence over the start URL as the hashed key. This has to match the
// name under which `aws sso login` stores the token, or the cached file is not found.
std::string SSOCachePath(const Options& options, const SSOSettings& sso) {
  const std::string& key = sso.SessionName.empty() ? sso.StartURL : sso.SessionName;
  return HomeDirectory(EnvironmentOf(options)) + "/.aws/sso/cache/" + HexLower(Sha1Digest(key)) + ".json";
}

Result<Credentials> FetchSSOCredentials(const Context& ctx, const Options& options, const SSOSettings& sso) {
  if (sso.AccountId.empty() || sso.RoleName.empty() || sso.Region.empty())
    return Fail("the SSO profile needs sso_account_id, sso_role_name and sso_region");
  auto token = ReadCachedToken(options, sso);
  if (!token) return Fail(token.error());

  http::Request call;
  call.method = "GET";
  // Slashes are encoded as well, since both values are query components: a role "a/b" is sent as
  // "a%2Fb".
  call.url = PortalBase(options, sso) + "/federation/credentials?role_name=" + UriEncode(sso.RoleName, false) +
             "&account_id=" + UriEncode(sso.AccountId, false);
  // The bearer token is what authorises this request; it is not signed with SigV4, as no AWS keys
  // exist yet at this point.
  call.headers = {{"x-amz-sso_bearer_token", *token}, {"Accept", "application/json"}};
  // A redirect to another origin does not get the token (http/redirect.h).
  http::Credentials credential;
  credential.header = "x-amz-sso_bearer_token";
  auto reply = ServiceClient(options.HTTPTimeout).Do(ctx, call, credential);
  if (!reply) return FailPrefix("sso get-role-credentials: ", reply.error());
  if (reply->status != 200) return Fail(PortalError(*reply));
  return ParseRoleCredentials(reply->body);
}

}  // namespace ostrel::aws
