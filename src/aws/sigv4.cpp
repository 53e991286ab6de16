/*
 * Computes the Authorization header of an AWS Signature Version 4 request. SignV4 first reduces
 * the request to one canonical text, using the path, query and header helpers, then hashes that
 * text into a string to sign together with the time and the credential scope. SigningKey derives a
 * key for the same scope, and the HMAC of the string under that key is the signature. The service
 * repeats these steps on what it receives, so a single differing byte in any stage makes the
 * signature fail.
 */
#include "aws/sigv4.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

#include "base/hex.h"
#include "base/sha256.h"
#include "base/strings.h"

namespace ostrel::aws {
namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

// The parameter is unsigned because std::isalnum is undefined for negative values, which bytes
// from 0x80 up would be where char is signed.
bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// Trims the value and turns every run of white space, folded line breaks
// included, into one blank: the rule the AWS services verify against.
std::string NormalizeHeaderValue(std::string_view value) {
  std::string out;
  bool pending_space = false;
  for (unsigned char c : value) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // White space at the start sets nothing because `out` is still empty, and at the end it is
      // never written because no character follows: "  a   b " becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += static_cast<char>(c);
  }
  return out;
}

// Lower-cased name -> values in arrival order; std::map sorts the names.
std::map<std::string, std::vector<std::string>> CanonicalHeaderMap(const HeaderList& headers) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [name, value] : headers) out[AsciiLower(name)].push_back(NormalizeHeaderValue(value));
  return out;
}

// Chains four HMACs, each raw digest serving as the key of the next, in the fixed order date,
// region, service, terminator. The date is the first eight characters of the timestamp, so
// "20300102T030405Z" contributes "20300102". The key is therefore valid only for that day, region
// and service.
std::string SigningKey(const Credentials& credentials, const SigV4Scope& scope) {
  std::string key = HmacSha256("AWS4" + credentials.SecretAccessKey, scope.AmzDate.substr(0, 8));
  key = HmacSha256(key, scope.Region);
  key = HmacSha256(key, scope.Service);
  return HmacSha256(key, "aws4_request");
}

}  // namespace

std::string UriEncode(std::string_view text, bool keep_slash) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c) || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // SigV4 requires upper-case hex digits: '/' is 0x2F, so it becomes "%2F" when keep_slash is
      // false.
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    }
  }
  return out;
}

// Removes empty and "." segments and resolves ".." (services other than S3
// sign the normalised path), keeping a trailing slash.
std::string CanonicalPath(std::string_view decoded_path) {
  // "/a/./b/../c/" leaves the segments a and c and gives "/a/c/". The segments are views into
  // decoded_path and are encoded only when joined.
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= decoded_path.size()) {
    size_t end = decoded_path.find('/', start);
    if (end == std::string_view::npos) end = decoded_path.size();
    auto segment = decoded_path.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing left to remove is dropped, so the path cannot climb above the root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = "/";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += UriEncode(segments[i], false);
  }
  bool trailing = !decoded_path.empty() && decoded_path.back() == '/';
  // Without the check on segments, "/../" would turn into "//" rather than "/".
  if (trailing && !segments.empty()) out += '/';
  return out;
}

std::string CanonicalQuery(std::string_view raw_query) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t start = 0;
  while (start < raw_query.size()) {
    size_t end = raw_query.find('&', start);
    if (end == std::string_view::npos) end = raw_query.size();
    auto pair = raw_query.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      auto key = pair.substr(0, eq);
      auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      // Query components may arrive encoded or not; decoding first keeps an
      // already-encoded component from being encoded twice.
      params.emplace_back(UriEncode(PercentDecodeLenient(key), false), UriEncode(PercentDecodeLenient(value), false));
    }
    start = end + 1;
  }
  // Sorting follows the encoding because the order is defined on encoded bytes; equal names are
  // ordered by value. "b=2&a=1&a" becomes "a=&a=1&b=2", a name without '=' getting an empty value.
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += key + "=" + value;
  }
  return out;
}

SigV4Signature SignV4(const SigV4Request& request, const Credentials& credentials, const SigV4Scope& scope) {
  auto headers = CanonicalHeaderMap(request.Headers);
  std::string canonical_headers, signed_headers;
  for (const auto& [name, values] : headers) {
    canonical_headers += name + ":";
    // Repeated headers share one line, their values joined by commas in arrival order.
    for (size_t i = 0; i < values.size(); ++i) canonical_headers += (i ? "," : "") + values[i];
    canonical_headers += '\n';
    signed_headers += (signed_headers.empty() ? "" : ";") + name;
  }

  SigV4Signature out;
  // Each canonical header already ends in a newline, so the one added after the block produces the
  // blank line the format demands before the signed names.
  out.CanonicalRequest = request.Method + "\n" + CanonicalPath(request.Path) + "\n" +
                         CanonicalQuery(request.Query) + "\n" + canonical_headers + "\n" + signed_headers +
                         "\n" + Sha256Hex(request.Body);
  // The same scope text goes into the string to sign and the Authorization value, and its parts
  // must match those SigningKey hashes.
  std::string credential_scope = scope.AmzDate.substr(0, 8) + "/" + scope.Region + "/" + scope.Service + "/aws4_request";
  out.StringToSign = std::string(kAlgorithm) + "\n" + scope.AmzDate + "\n" + credential_scope + "\n" +
                     Sha256Hex(out.CanonicalRequest);
  std::string signature = HexLower(HmacSha256(SigningKey(credentials, scope), out.StringToSign));
  out.Authorization = std::string(kAlgorithm) + " Credential=" + credentials.AccessKeyId + "/" + credential_scope +
                      ", SignedHeaders=" + signed_headers + ", Signature=" + signature;
  return out;
}

std::string AmzDate(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // The result has 16 characters plus the terminator, e.g. "19700101T000000Z" for the epoch.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

}  // namespace ostrel::aws
