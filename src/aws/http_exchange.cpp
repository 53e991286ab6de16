/*
 * Performs one HTTP request through libcurl and turns the outcome into a reply or an error.
 * Exchange derives a time budget from the caller's limit and the context, configures an easy
 * handle and blocks in easy_perform. Meanwhile libcurl calls back into a Transfer on the stack,
 * which gathers headers and body and lets a cancelled context stop the work. Afterwards the causes
 * of failure are tested in a fixed order, so the end of the context is reported ahead of libcurl's
 * own code.
 */
#include "aws/http_exchange.h"

#include <strings.h>

#include <memory>

#include "base/byte_size.h"
#include "http/capped_body.h"
#include "http/curl_table.h"

namespace ostrel::aws {
namespace {

// Replies of the AWS calls are small; anything far larger is not one of them.
constexpr size_t kMaxReplyBytes = 4 << 20;

// libcurl holds raw pointers to this object as callback data, so it must stay at one address until
// easy_perform returns.
struct Transfer {
  const Context* ctx;
  HttpReply reply;
  http::CappedBody body{kMaxReplyBytes};
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The data libcurl passes is not null-terminated, so the length has to come from n.
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->reply.Headers.clear();  // a new response (e.g. after 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits the line, so "Location: a:b" keeps the value "a:b".
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    t->reply.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  // Returning anything other than the full byte count would make libcurl abort the transfer.
  return n;
}

// A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. Only cancellation is polled
// here; the deadline is enforced through CURLOPT_TIMEOUT_MS.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->Cancelled() ? 1 : 0;
}

Error ContextError(const Context& ctx) {
  return Error::New(ctx.Cancelled() ? "context canceled" : "context deadline exceeded");
}

}  // namespace

std::string HttpReply::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return {};
}

Result<HttpReply> Exchange(const Context& ctx, const HttpCall& call, std::chrono::milliseconds limit) {
  if (ctx.Done()) return Fail(ContextError(ctx));
  auto budget = limit;
  bool context_bound = false;  // the context's deadline, not `limit`, ends the exchange
  // With a limit of 30000 ms and 2000 ms left in the context, the budget becomes 2000 ms and a
  // timeout counts as the context's.
  if (auto left = ctx.Remaining(); left && *left <= limit) {
    budget = std::chrono::duration_cast<std::chrono::milliseconds>(*left);
    context_bound = true;
  }
  // The cast above rounds less than a millisecond down to 0, which libcurl would take as no
  // timeout at all.
  if (budget <= std::chrono::milliseconds::zero()) return Fail(ContextError(ctx));

  // libcurl is loaded by the first request of the run, as for the API client.
  auto loaded = http::Curl();
  if (!loaded) return Fail(call.Method + " " + call.URL + ": " + loaded.error().Text());
  const http::CurlTable& lib = **loaded;
  std::unique_ptr<CURL, decltype(lib.easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return Fail("http: cannot create a transfer");
  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : call.Headers) raw_headers = lib.slist_append(raw_headers, (name + ": " + value).c_str());
  // No "Expect: 100-continue" round trip, and no default form content type.
  raw_headers = lib.slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(lib.slist_free_all)> headers(raw_headers, lib.slist_free_all);

  Transfer transfer{&ctx, {}};
  CURL* h = curl.get();
  lib.easy_setopt(h, CURLOPT_URL, call.URL.c_str());
  lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(budget.count()));
  lib.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  transfer.body.Attach(lib, h);
  lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  lib.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  lib.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  lib.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  lib.easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  if (call.Method == "POST") {
    lib.easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy this buffer, so call.Body must stay unchanged until easy_perform
    // returns. The explicit size lets the body contain zero bytes.
    lib.easy_setopt(h, CURLOPT_POSTFIELDS, call.Body.data());
    lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.Body.size()));
  } else if (call.Method != "GET") {
    lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, call.Method.c_str());
  }

  CURLcode rc = lib.easy_perform(h);
  // libcurl's timer may fire just before ctx.Done() turns true; context_bound covers that gap. A
  // reply that completes as the context ends is dropped too.
  if (rc == CURLE_ABORTED_BY_CALLBACK || ctx.Done() || (rc == CURLE_OPERATION_TIMEDOUT && context_bound))
    return Fail(ContextError(ctx));
  if (transfer.body.Exceeded())
    return Fail(call.Method + " " + call.URL + ": reply larger than the limit of " + ByteSizeText(kMaxReplyBytes));
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return Fail(call.Method + " " + call.URL + ": timed out after " + std::to_string(budget.count()) + "ms");
  if (rc != CURLE_OK) return Fail(call.Method + " " + call.URL + ": " + lib.easy_strerror(rc));
  lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.reply.Status);
  transfer.reply.Body = transfer.body.Take();
  return std::move(transfer.reply);
}

}  // namespace ostrel::aws
