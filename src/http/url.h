// URL building for requests: path segments, form-encoded queries, base URLs
// and the origin comparison the redirect rule needs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace ostrel::http {

// One query parameter; a query may repeat a name.
using QueryParam = std::pair<std::string, std::string>;
using QueryParams = std::vector<QueryParam>;

// RFC 3986 segment encoding: unreserved characters and sub-delimiters stay,
// everything else (among it "/", "?", "#", "%", ":" and the blank) becomes
// %XX, so a value can never add or remove a path segment.
std::string EncodePathSegment(std::string_view value);

// The path filler (`fillPath`) of leaves and actions: replaces each "{name}"
// placeholder, left to right, by the next value encoded as one segment;
// placeholders past the last value become empty. Names are not consulted:
// values go in order.
std::string FillPath(std::string_view path_template, const std::vector<std::string>& values);

// Form encoding of one component: unreserved characters stay, a blank becomes
// "+", everything else %XX.
std::string QueryEscape(std::string_view text);
// The inverse of QueryEscape; a malformed escape is an error.
Result<std::string> QueryUnescape(std::string_view text);

// "a=1&b=x+y": sorted by name (stable for a repeated name), form-encoded.
std::string EncodeQuery(QueryParams params);
// Parses "a=1&b=x+y" (the text after "?"); empty pieces are skipped.
Result<QueryParams> ParseQuery(std::string_view raw);

// The URL split at its query: {before "?", query text, "#fragment" or ""}.
struct UrlParts {
  std::string head;
  std::string query;
  std::string fragment;
  bool has_query = false;
};
UrlParts SplitUrl(std::string_view url);

// Sets each given parameter on the URL's query, replacing any value it had,
// and re-encodes the whole query sorted by name.
Result<std::string> SetQueryParams(std::string_view url, const QueryParams& params);
// The URL with every parameter of one of `names` removed; the rest of the
// query keeps its text as it was.
std::string StripQueryParams(std::string_view url, const std::vector<std::string>& names);

// Trailing "/" removed, then "https://" put in front of a non-empty URL that
// holds no "://". An empty URL stays empty.
std::string NormalizeBaseURL(std::string_view base);

// The user-info of an absolute URL: what comes before the last "@" of its
// authority ("user:password" in "http://user:password@host/"), as written;
// empty when there is none.
std::string_view UserInfo(std::string_view url);
// The URL without its user-info and the "@" after it: the form every message
// and log shows, since a password there is a credential.
std::string WithoutUserInfo(std::string_view url);

// scheme, host and port (the scheme's default when absent), lower-cased.
// This and ResolveReference parse with libcurl, loaded on first use (curl_table.h):
// they serve the sending of a request, never a dry run.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};
Result<Origin> OriginOf(std::string_view url);

// Resolves a Location value against the URL it answered.
Result<std::string> ResolveReference(std::string_view base, std::string_view reference);

}  // namespace ostrel::http
