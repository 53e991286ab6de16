// AWS Signature Version 4 for a single request (header form, not presigned).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "aws/credentials.h"

namespace ostrel::aws {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The request as signed. `Path` is the decoded path (the signer encodes it),
// `Query` the raw query string without '?'. Headers keep their order and
// case; the signer lower-cases names and normalises values itself.
struct SigV4Request {
  std::string Method;
  std::string Path = "/";
  std::string Query;
  HeaderList Headers;
  std::string Body;
};

struct SigV4Scope {
  std::string AmzDate;  // YYYYMMDDTHHMMSSZ, must equal the X-Amz-Date header
  std::string Region;
  std::string Service;
};

struct SigV4Signature {
  std::string CanonicalRequest;
  std::string StringToSign;
  std::string Authorization;  // the Authorization header value
};

// Signs every header of `request`; the caller adds Host, X-Amz-Date and, for
// temporary credentials, X-Amz-Security-Token before signing.
SigV4Signature SignV4(const SigV4Request& request, const Credentials& credentials, const SigV4Scope& scope);

// Pieces of the canonical request, exposed for tests of the encoding rules.
std::string UriEncode(std::string_view text, bool keep_slash);
std::string CanonicalPath(std::string_view decoded_path);
std::string CanonicalQuery(std::string_view raw_query);

// X-Amz-Date form of a time point (UTC).
std::string AmzDate(std::chrono::system_clock::time_point when);

}  // namespace ostrel::aws
