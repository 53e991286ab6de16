#include "http/message.h"

#include <gtest/gtest.h>

namespace ostrel::http {
namespace {

TEST(CanonicalHeaderName, UpperCasesWordStarts) {
  EXPECT_EQ(CanonicalHeaderName("x-api-key"), "X-Api-Key");
  EXPECT_EQ(CanonicalHeaderName("AUTHORIZATION"), "Authorization");
  EXPECT_EQ(CanonicalHeaderName("x--a"), "X--A");
  EXPECT_EQ(CanonicalHeaderName("x_token"), "X_token");
  EXPECT_EQ(CanonicalHeaderName("bad name"), "bad name");
  EXPECT_EQ(CanonicalHeaderName(""), "");
}

TEST(Headers, FindSetRemoveIgnoreCase) {
  Headers h{{"Content-Type", "a"}, {"content-type", "b"}, {"X", "1"}};
  EXPECT_EQ(FindHeader(h, "CONTENT-TYPE"), "a");
  SetHeader(h, "Content-Type", "c");
  EXPECT_EQ(h, (Headers{{"X", "1"}, {"Content-Type", "c"}}));
  RemoveHeader(h, "x");
  EXPECT_EQ(h, (Headers{{"Content-Type", "c"}}));
}

TEST(Response, StatusLineFallsBackToTheStandardPhrase) {
  Response r;
  r.status = 204;
  r.reason = std::string(StatusText(204));
  EXPECT_EQ(r.StatusLine(), "204 No Content");
  r.status = 299;
  r.reason = std::string(StatusText(299));
  EXPECT_EQ(r.StatusLine(), "299");
}

}  // namespace
}  // namespace ostrel::http
