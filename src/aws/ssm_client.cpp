/*
 * Calls the SSM GetParameter operation with a SigV4-signed JSON POST. CallGetParameter splits the
 * configured endpoint, builds the body and headers, signs them, and only then moves them into the
 * HTTP request. A reply with a status other than 200 goes through ServiceError, which condenses
 * JSON or XML error documents into one line. The text that is signed and the text that is sent
 * come from the same Endpoint and header list, so a change to one has to reach the other.
 */
#include "aws/ssm_client.h"

#include "aws/json_member.h"
#include "aws/service_client.h"
#include "aws/sigv4.h"
#include "base/utf8.h"
#include "json/encode.h"
#include "json/parse.h"

namespace ostrel::aws {
namespace {

struct Endpoint {
  std::string URL;   // what is requested
  std::string Host;  // host[:port] as signed
  std::string Path;  // decoded path
};

Result<Endpoint> ParseEndpoint(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return Fail("endpoint " + url + " has no scheme");
  std::string scheme = url.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") return Fail("endpoint " + url + " is not http or https");
  auto rest = url.substr(scheme_end + 3);
  auto slash = rest.find_first_of("/?#");
  Endpoint out;
  out.Host = rest.substr(0, slash);
  if (out.Host.empty()) return Fail("endpoint " + url + " has no host");
  // A URL whose host is followed by nothing, '?' or '#' gets the root path.
  out.Path = slash == std::string::npos || rest[slash] != '/' ? "/" : rest.substr(slash, rest.find_first_of("?#", slash) - slash);
  // Default ports are left out of the Host header, so leave them out of the signed one too.
  if (scheme == "https" && out.Host.ends_with(":443")) out.Host.resize(out.Host.size() - 4);
  // The colon is part of the match, so a port such as ":8080" is kept.
  if (scheme == "http" && out.Host.ends_with(":80")) out.Host.resize(out.Host.size() - 3);
  out.URL = scheme + "://" + out.Host + UriEncode(out.Path, true);
  return out;
}

// Between <tag> and </tag>, for the XML error documents some front ends send.
std::string XmlElement(const std::string& body, const std::string& tag) {
  auto start = body.find("<" + tag + ">");
  if (start == std::string::npos) return {};
  // The 2 stands for the angle brackets: "<Code>" is 4 + 2 characters long.
  start += tag.size() + 2;
  auto end = body.find("</" + tag + ">", start);
  return end == std::string::npos ? std::string() : body.substr(start, end - start);
}

// Looks for the error type in the header first, then in the JSON "__type" member, then in the XML
// "Code" element. XML is tried only when the header gave no type and the body is not a JSON
// object.
Error ServiceError(const http::Response& reply) {
  std::string type = http::FindHeader(reply.headers, "x-amzn-ErrorType").value_or("");
  std::string message;
  auto doc = json::Parse(reply.body);
  if (doc && doc->is_object()) {
    if (type.empty()) type = TextMember(*doc, "__type");
    message = TextMember(*doc, "message");
    if (message.empty()) message = TextMember(*doc, "Message");
  } else if (type.empty()) {
    type = XmlElement(reply.body, "Code");
    message = XmlElement(reply.body, "Message");
  }
  // The cut at ':' comes before the one at '#', since the text after the colon may hold a '#' of
  // its own. "ns#ParameterNotFound:x" is reduced to "ParameterNotFound".
  type = type.substr(0, type.find(':'));
  if (auto hash = type.rfind('#'); hash != std::string::npos) type = type.substr(hash + 1);
  if (type.empty()) type = "UnknownError";
  std::string text = "https response error StatusCode: " + std::to_string(reply.status) +
                     ", RequestID: " + http::FindHeader(reply.headers, "x-amzn-RequestId").value_or("") + ", " +
                     type;
  if (!message.empty()) text += ": " + message;
  return Error::New(text);
}

}  // namespace

Result<std::optional<std::string>> CallGetParameter(const Context& ctx, const AwsConfig& config, std::string_view name,
                                                    std::chrono::milliseconds limit) {
  auto endpoint = ParseEndpoint(config.Endpoint);
  if (!endpoint) return Fail(endpoint.error());

  SigV4Request request;
  request.Method = "POST";
  request.Path = endpoint->Path;
  // The encoder would send U+FFFD for a broken byte: another parameter's name.
  if (!IsUTF8(name)) return Fail("the parameter name is not valid UTF-8");
  json::Object input;
  input.Set("Name", std::string(name));
  input.Set("WithDecryption", true);
  auto body = json::Encode(input);
  if (!body) return Fail(body.error());
  request.Body = std::move(*body);
  // Taken once and used for both the X-Amz-Date header and the signing scope; two clock readings
  // could differ by a second and spoil the signature.
  std::string amz_date = AmzDate(std::chrono::system_clock::now());
  request.Headers = {{"Host", endpoint->Host},
                     {"Content-Type", "application/x-amz-json-1.1"},
                     {"X-Amz-Target", "AmazonSSM.GetParameter"},
                     {"X-Amz-Date", amz_date}};
  // SSM verifies the session token as a signed header.
  if (!config.Creds.SessionToken.empty()) request.Headers.emplace_back("X-Amz-Security-Token", config.Creds.SessionToken);
  // Signing has to precede the moves below, which empty request.Body and request.Headers.
  auto signature = SignV4(request, config.Creds, {amz_date, config.Region, "ssm"});

  http::Request call;
  call.method = "POST";
  call.url = endpoint->URL;
  call.body = http::Body(std::move(request.Body));
  for (auto& [header, value] : request.Headers) call.headers.push_back({std::move(header), std::move(value)});
  // Added after signing because it carries the signature and so cannot be among the signed
  // headers.
  call.headers.push_back({"Authorization", signature.Authorization});
  // A signed POST is never replayed at a redirect's target (http/redirect.h).
  http::Credentials credential;
  credential.header = "Authorization";
  auto reply = ServiceClient(limit).Do(ctx, call, credential);
  if (!reply) return Fail(reply.error());
  if (reply->status != 200) return Fail(ServiceError(*reply));

  // A parse message could quote the reply, and the reply holds the secret.
  auto doc = json::Parse(reply->body);
  if (!doc) return Fail("reply is not JSON");
  const json::Value* parameter = doc->Find("Parameter");
  const json::Value* value = parameter != nullptr ? parameter->Find("Value") : nullptr;
  // A well-formed reply without a text value is not a failure here; getSSMParam turns the nullopt
  // into its own error.
  if (value == nullptr || !value->is_string()) return std::optional<std::string>();
  return std::optional(value->as_string());
}

}  // namespace ostrel::aws
