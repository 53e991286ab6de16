#include "http/client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <utility>

#include "base/byte_size.h"
#include "base/duration.h"
#include "base/quote.h"
#include "http/capped_body.h"
#include "http/curl_table.h"
#include "http/request_error.h"
#include "http/url.h"

namespace ostrel::http {

namespace {

using Clock = Context::Clock;

struct EasyFree {
  const CurlTable* curl;
  void operator()(CURL* c) const { curl->easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

struct SlistFree {
  const CurlTable* curl;
  void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// What the callbacks of one hop fill in.
struct Exchange {
  const Context* ctx = nullptr;
  Response response;
  CappedBody body;
};

// A body that is not all text (an upload from disk) is read while it is sent.
struct Upload {
  const Body* body = nullptr;
  uint64_t offset = 0;
  Error failure;  // why reading stopped the transfer
};

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// A status line starts a new response (interim 1xx answers, proxy CONNECT):
// only the headers of the last one are kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Exchange*>(user)->response;
  std::string_view line = TrimLine(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.reason.clear();
    size_t code = line.find(' ');
    size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (reason != std::string_view::npos) response.reason = TrimLine(line.substr(reason + 1));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.push_back({std::string(line.substr(0, colon)), std::string(TrimLine(line.substr(colon + 1)))});
  }
  return size * count;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  auto n = upload->body->ReadAt(buffer, size * count, upload->offset);
  if (!n) {
    upload->failure = n.error();
    return CURL_READFUNC_ABORT;
  }
  upload->offset += *n;
  return *n;
}

// libcurl rewinds a body it must send again on a new connection.
int OnSeek(void* user, curl_off_t offset, int origin) {
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  static_cast<Upload*>(user)->offset = static_cast<uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->ctx->Done() ? 1 : 0;
}

bool IsHeaderValue(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Status Validate(const Request& request) {
  if (!IsToken(request.method)) return Fail("invalid method " + Quote(request.method));
  for (const auto& h : request.headers) {
    if (!IsToken(h.name)) return Fail("invalid header name " + Quote(h.name));
    if (!IsHeaderValue(h.value)) return Fail("invalid value for header " + Quote(h.name));
  }
  auto origin = OriginOf(request.url);
  if (!origin) return std::unexpected(origin.error());
  if (origin->scheme != "http" && origin->scheme != "https") {
    return Fail("unsupported protocol scheme " + Quote(origin->scheme));
  }
  return {};
}

Slist HeaderList(const CurlTable& curl, const Request& request) {
  curl_slist* list = nullptr;
  for (const auto& h : request.headers) {
    // curl drops a header written "Name:"; "Name;" sends it with an empty value.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    list = curl.slist_append(list, line.c_str());
  }
  // No "Expect: 100-continue" round trip, and no form content type that the
  // caller did not ask for.
  list = curl.slist_append(list, "Expect:");
  if (!FindHeader(request.headers, "Content-Type")) list = curl.slist_append(list, "Content-Type:");
  return Slist(list, SlistFree{&curl});
}

bool SendsEmptyBody(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

void SetMethodAndBody(const CurlTable& curl, CURL* easy, const Request& request, Upload& upload) {
  if (request.method == "HEAD") {
    curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (request.method == "GET" && !request.body) {
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (!request.body && !SendsEmptyBody(request.method)) return;
  static const Body kNone;
  const Body& body = request.body ? *request.body : kNone;
  curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size()));
  if (body.IsText()) {
    curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body.Text().c_str());
    return;
  }
  upload = Upload{&body, 0, Error()};
  curl.easy_setopt(easy, CURLOPT_POST, 1L);
  curl.easy_setopt(easy, CURLOPT_READFUNCTION, OnRead);
  curl.easy_setopt(easy, CURLOPT_READDATA, &upload);
  curl.easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeek);
  curl.easy_setopt(easy, CURLOPT_SEEKDATA, &upload);
}

class Sender {
 public:
  Sender(const ClientOptions& options, const Context& ctx, const Request& first, const Credentials& credentials)
      : options_(options), ctx_(ctx), first_(first), display_(first.display_url) {
    if (options.timeout.count() > 0) limit_ = Clock::now() + options.timeout;
    if (display_.empty()) display_ = WithoutUserInfo(StripQueryParams(first.url, credentials.query_params));
  }

  Result<Response> Send(const CurlTable& curl, CURL* easy, const Request& request) {
    auto left = TimeLeft();
    if (!left) return std::unexpected(left.error());
    Exchange exchange{&ctx_, {}, CappedBody(options_.max_response_bytes)};
    Upload upload;
    Slist headers = HeaderList(curl, request);
    char error_text[CURL_ERROR_SIZE] = {0};
    curl.easy_reset(easy);
    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The path goes out exactly as built: no dot segment is squashed away.
    curl.easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    // No signal handlers swapped in and out around every transfer: sends
    // carry MSG_NOSIGNAL, and names are resolved on a thread of curl's own
    // (a library that resolves them inline needs SIGALRM to time them out).
    if (curl.async_dns) curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, left->count())));
    if (!options_.proxy_from_environment) curl.easy_setopt(easy, CURLOPT_PROXY, "");
    if (!options_.user_agent.empty()) curl.easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    SetMethodAndBody(curl, easy, request, upload);
    exchange.body.Attach(curl, easy);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl.easy_perform(easy);
    // The buffer and the header list die with this call.
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    // The callbacks that stopped a transfer say why before curl's own code.
    if (exchange.body.Exceeded()) {
      return std::unexpected(Failure(FailureKind::kResponseTooLarge, "response body larger than the limit of " +
                                                                         ByteSizeText(options_.max_response_bytes)));
    }
    if (upload.failure) return std::unexpected(Failure(FailureKind::kTransport, upload.failure.Text()));
    if (rc != CURLE_OK) return std::unexpected(TransferError(curl, rc, error_text));
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    if (exchange.response.reason.empty()) exchange.response.reason = StatusText(exchange.response.status);
    exchange.response.url = request.url;
    exchange.response.body = exchange.body.Take();
    return std::move(exchange.response);
  }

  Error Failure(FailureKind kind, std::string text) const { return NewRequestError(kind, Prefix() + text); }

 private:
  std::string Prefix() const { return first_.method + " " + Quote(display_) + ": "; }

  Result<std::chrono::milliseconds> TimeLeft() const {
    if (ctx_.Cancelled()) return std::unexpected(Failure(FailureKind::kCancelled, "context canceled"));
    // Rounded up: curl must not give up before the deadline has passed, or a
    // caller that asks whether its deadline ended would be told it had not.
    auto left = std::chrono::milliseconds::max();
    if (limit_) left = std::chrono::ceil<std::chrono::milliseconds>(*limit_ - Clock::now());
    if (auto ctx_left = ctx_.Remaining()) {
      left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*ctx_left));
    }
    if (left.count() <= 0) return std::unexpected(TimedOut());
    // curl takes a long; a day is as good as no limit.
    return std::min(left, std::chrono::milliseconds(std::chrono::hours(24)));
  }

  Error TimedOut() const {
    if (ctx_.Cancelled()) return Failure(FailureKind::kCancelled, "context canceled");
    bool context_first = ctx_.Deadline() && (!limit_ || *ctx_.Deadline() <= *limit_);
    if (context_first) return Failure(FailureKind::kCancelled, "context deadline exceeded");
    return Failure(FailureKind::kTimeout, "timed out after " + FormatDuration(options_.timeout) +
                                              " (the limit of the whole exchange)");
  }

  Error TransferError(const CurlTable& curl, CURLcode rc, const char* error_text) const {
    if (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_ABORTED_BY_CALLBACK) return TimedOut();
    std::string text = *error_text ? error_text : curl.easy_strerror(rc);
    return Failure(FailureKind::kTransport, text);
  }

  const ClientOptions& options_;
  const Context& ctx_;
  const Request& first_;
  std::string display_;
  std::optional<Clock::time_point> limit_;
};

}  // namespace

uint64_t DefaultMaxResponseBytes() { return OSTREL_MAX_RESPONSE_BYTES; }

Client::Client(ClientOptions options) : options_(std::move(options)) {}

Client::~Client() {
  // A handle exists only once the library was loaded.
  if (idle_ != nullptr) (*Curl())->easy_cleanup(static_cast<CURL*>(idle_));
}

void* Client::TakeIdle() const {
  std::lock_guard lock(idle_mu_);
  return std::exchange(idle_, nullptr);
}

void Client::KeepIdle(void* easy) const {
  {
    std::lock_guard lock(idle_mu_);
    if (idle_ == nullptr) {
      idle_ = easy;
      return;
    }
  }
  (*Curl())->easy_cleanup(static_cast<CURL*>(easy));
}

Result<Response> Client::Do(const Context& ctx, const Request& request, const Credentials& credentials) const {
  Sender sender(options_, ctx, request, credentials);
  // libcurl and its TLS library are loaded only when a request is sent, so
  // runs that send nothing (help, dry runs, refusals) never map them.
  auto curl = Curl();
  if (!curl) return Fail(sender.Failure(FailureKind::kTransport, curl.error().Text()));
  if (auto ok = Validate(request); !ok) {
    return Fail(sender.Failure(FailureKind::kInvalidRequest, ok.error().Text()));
  }
  CURL* reused = static_cast<CURL*>(TakeIdle());
  Easy easy(reused != nullptr ? reused : (*curl)->easy_init(), EasyFree{*curl});
  if (!easy) return Fail(sender.Failure(FailureKind::kTransport, "cannot create a curl handle"));
  // Whatever the outcome, the handle (and the connection it holds) serves
  // the next request.
  struct Keep {
    const Client& client;
    Easy& easy;
    ~Keep() { client.KeepIdle(easy.release()); }
  } keep{*this, easy};

  // The caller's request is sent as it is; only a redirect makes a new one.
  const Request* current = &request;
  std::optional<Request> redirected;
  for (int hops = 0;; ++hops) {
    auto response = sender.Send(**curl, easy.get(), *current);
    if (!response) return response;
    char* location = nullptr;
    (*curl)->easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    if (!IsRedirectStatus(response->status) || location == nullptr) return response;
    // Refusals of the redirect rule name their target and stand on their own.
    auto next = NextRequest(*current, request.method, response->status, location, hops, credentials);
    if (!next) return std::unexpected(next.error());
    redirected = std::move(*next);
    current = &*redirected;
  }
}

}  // namespace ostrel::http
