#include "http/redirect.h"

#include <gtest/gtest.h>

#include "http/request_error.h"

namespace ostrel::http {
namespace {

Request Get(std::string url) {
  return Request{"GET", std::move(url), {{"Authorization", "Bearer t"}, {"X-Other", "1"}}, std::nullopt, ""};
}

TEST(Redirect, MutatingChainsAreRefusedWhateverTheStatus) {
  for (std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    for (int status : {301, 302, 303, 307, 308}) {
      Request r{method, "https://h/p", {}, "{}", ""};
      auto next = NextRequest(r, method, status, "https://h/q", 0, {});
      ASSERT_FALSE(next) << method << " " << status;
      EXPECT_EQ(next.error().Text(), "refusing to follow a " + method +
                                         " redirect to https://h/q; a mutating verb must not be silently downgraded");
      ASSERT_NE(AsRequestError(next.error()), nullptr);
      EXPECT_EQ(AsRequestError(next.error())->Kind(), FailureKind::kMutatingRedirect);
    }
  }
}

TEST(Redirect, RuleLooksAtTheFirstMethodOfTheChain) {
  // After a 303 the current request is a GET, but the chain began as a POST.
  auto next = NextRequest(Get("https://h/p"), "POST", 302, "https://h/q", 1, {});
  EXPECT_FALSE(next);
}

TEST(Redirect, SameOriginKeepsCredentials) {
  auto next = NextRequest(Get("https://h/p?api_key=s"), "GET", 302, "https://h/q?api_key=s", 0,
                          {"Authorization", {"api_key"}});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->url, "https://h/q?api_key=s");
  EXPECT_EQ(FindHeader(next->headers, "authorization"), "Bearer t");
}

TEST(Redirect, OtherOriginDropsCredentials) {
  for (std::string target : {"https://other/q?api_key=s&x=1", "https://h:8443/q?api_key=s&x=1",
                             "http://h:8080/q?api_key=s&x=1"}) {
    Request r = Get(target.starts_with("http:") ? "http://h/p" : "https://h/p");
    SetHeader(r.headers, "X-Api-Key", "k");
    auto next = NextRequest(r, "GET", 301, target, 0, {"x-api-key", {"api_key"}});
    ASSERT_TRUE(next) << target;
    EXPECT_EQ(FindHeader(next->headers, "X-Api-Key"), std::nullopt) << target;
    EXPECT_EQ(FindHeader(next->headers, "Authorization"), std::nullopt) << target;
    EXPECT_EQ(FindHeader(next->headers, "X-Other"), "1");
    EXPECT_EQ(next->url.find("api_key"), std::string::npos) << next->url;
  }
}

TEST(Redirect, HttpsToHttpIsRefusedEvenForGet) {
  auto next = NextRequest(Get("https://h/p"), "GET", 302, "http://h/p", 0, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(), "refusing to follow a redirect from https to http: http://h/p");
}

TEST(Redirect, NonHttpTargetsAreRefused) {
  EXPECT_FALSE(NextRequest(Get("http://h/p"), "GET", 302, "file:///etc/passwd", 0, {}));
}

TEST(Redirect, CountIsBounded) {
  EXPECT_TRUE(NextRequest(Get("http://h/p"), "GET", 302, "http://h/q", kMaxRedirects - 1, {}));
  auto next = NextRequest(Get("http://h/p"), "GET", 302, "http://h/q", kMaxRedirects, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(), "stopped after 10 redirects (next target http://h/q)");
}

// A target resolved against a base URL with a password carries it along; the
// refusals name the target without it.
TEST(Redirect, RefusalsNameTheTargetWithoutUserInfo) {
  Request post{"POST", "http://u:pw-1234@h/p", {}, "{}", ""};
  auto next = NextRequest(post, "POST", 302, "http://u:pw-1234@h/q", 0, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(),
            "refusing to follow a POST redirect to http://h/q; a mutating verb must not be silently downgraded");
  next = NextRequest(Get("http://u:pw-1234@h/p"), "GET", 302, "http://u:pw-1234@h/q", kMaxRedirects, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(), "stopped after 10 redirects (next target http://h/q)");
  next = NextRequest(Get("https://u:pw-1234@h/p"), "GET", 302, "http://u:pw-1234@h/p", 0, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Text(), "refusing to follow a redirect from https to http: http://h/p");
  // The request itself keeps what it needs to authenticate.
  next = NextRequest(Get("http://u:pw-1234@h/p"), "GET", 302, "http://u:pw-1234@h/q", 0, {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->url, "http://u:pw-1234@h/q");
}

TEST(Redirect, HeadStaysHeadAnd307KeepsTheBody) {
  Request head{"HEAD", "http://h/p", {}, std::nullopt, ""};
  EXPECT_EQ(NextRequest(head, "HEAD", 302, "http://h/q", 0, {})->method, "HEAD");
  Request get{"GET", "http://h/p", {{"Content-Type", "text/plain"}}, "b", ""};
  auto kept = NextRequest(get, "GET", 307, "http://h/q", 0, {});
  EXPECT_EQ(kept->body, "b");
  auto dropped = NextRequest(get, "GET", 302, "http://h/q", 0, {});
  EXPECT_EQ(dropped->body, std::nullopt);
  EXPECT_EQ(FindHeader(dropped->headers, "Content-Type"), std::nullopt);
}

}  // namespace
}  // namespace ostrel::http
