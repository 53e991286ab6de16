#include "http/url.h"

#include <gtest/gtest.h>

namespace ostrel::http {
namespace {

TEST(EncodePathSegment, KeepsUnreservedAndSubDelimsEscapesTheRest) {
  EXPECT_EQ(EncodePathSegment("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(EncodePathSegment("!$&'()*+,;="), "!$&'()*+,;=");
  EXPECT_EQ(EncodePathSegment("a/b"), "a%2Fb");
  EXPECT_EQ(EncodePathSegment("a b"), "a%20b");
  EXPECT_EQ(EncodePathSegment("?#%:@[]"), "%3F%23%25%3A%40%5B%5D");
  EXPECT_EQ(EncodePathSegment(".."), "..");
  EXPECT_EQ(EncodePathSegment("é"), "%C3%A9");
  EXPECT_EQ(EncodePathSegment(std::string("\0\x7f", 2)), "%00%7F");
}

TEST(FillPath, ValuesGoInOrderAsSingleSegments) {
  struct Case {
    std::string path;
    std::vector<std::string> values;
    std::string want;
  } cases[] = {
      {"/repos/{owner}/{repo}", {"o", "a/b"}, "/repos/o/a%2Fb"},
      {"/repos/{owner}/{repo}", {"o"}, "/repos/o/"},
      {"/repos/{owner}", {"o", "extra"}, "/repos/o"},
      {"/x/{b}/{a}", {"1", "2"}, "/x/1/2"},  // names are not consulted
      {"/{}/{a", {"v"}, "/{}/{a"},          // not placeholders
      {"/{{a}/z", {"v"}, "/v/z"},             // "{" may sit inside a name
      {"/q/{id}.json", {"a b"}, "/q/a%20b.json"},
      {"/plain", {}, "/plain"},
      {"/x/{a}", {"?#%"}, "/x/%3F%23%25"},  // a value cannot start a query or fragment
  };
  for (const auto& c : cases) EXPECT_EQ(FillPath(c.path, c.values), c.want) << c.path;
}

TEST(Query, EncodesSortedByNameWithFormEscaping) {
  EXPECT_EQ(EncodeQuery({{"z", "1"}, {"a", "x y"}, {"m", "1,2"}}), "a=x+y&m=1%2C2&z=1");
  EXPECT_EQ(EncodeQuery({{"b", "2"}, {"a", ""}, {"b", "1"}}), "a=&b=2&b=1");
  EXPECT_EQ(EncodeQuery({}), "");
  EXPECT_EQ(QueryEscape("a+b/c~*"), "a%2Bb%2Fc~%2A");
}

TEST(Query, ParsesAndUnescapes) {
  auto q = ParseQuery("b=x+y&&a=%2F&c");
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, (QueryParams{{"b", "x y"}, {"a", "/"}, {"c", ""}}));
  EXPECT_FALSE(ParseQuery("a=%zz"));
  EXPECT_FALSE(ParseQuery("a=%2"));
}

TEST(Query, SetReplacesAndResorts) {
  auto url = SetQueryParams("https://h/p?z=1&api_key=old", {{"api_key", "s3cr et"}});
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://h/p?api_key=s3cr+et&z=1");
  EXPECT_EQ(*SetQueryParams("https://h/p", {{"k", "v"}}), "https://h/p?k=v");
}

TEST(Query, StripRemovesNamedParametersOnly) {
  EXPECT_EQ(StripQueryParams("https://h/p?api_key=s&z=1%2C2", {"api_key"}), "https://h/p?z=1%2C2");
  EXPECT_EQ(StripQueryParams("https://h/p?api%5Fkey=s", {"api_key"}), "https://h/p");
  EXPECT_EQ(StripQueryParams("https://h/p#f", {"a"}), "https://h/p#f");
  EXPECT_EQ(StripQueryParams("https://h/p?a=1#f", {"a"}), "https://h/p#f");
}

TEST(NormalizeBaseURL, TrailingSlashesAndDefaultScheme) {
  EXPECT_EQ(NormalizeBaseURL("api.example.test/v1/"), "https://api.example.test/v1");
  EXPECT_EQ(NormalizeBaseURL("http://h:8080///"), "http://h:8080");
  EXPECT_EQ(NormalizeBaseURL(""), "");
  EXPECT_EQ(NormalizeBaseURL("///"), "");
}

// A password in a URL is a credential: shown nowhere, while the rest of the
// URL, "@" in its path or query included, stays as written.
TEST(UserInfo, FoundInTheAuthorityOnlyAndLeftOut) {
  struct Case {
    const char* url;
    const char* info;
    const char* shown;
  };
  const Case cases[] = {
      {"http://admin:s3cret@h:8080/p?q=1", "admin:s3cret", "http://h:8080/p?q=1"},
      {"https://tok%40en@h", "tok%40en", "https://h"},
      {"https://a:b@c@h/x", "a:b@c", "https://h/x"},
      {"https://h/p?to=a@b#f@g", "", "https://h/p?to=a@b#f@g"},
      {"https://h/@p", "", "https://h/@p"},
      {"https://@h/", "", "https://h/"},
      {"h/p?u=http://a:b@c", "", "h/p?u=http://a:b@c"},
      {"{base-url:env X}/p", "", "{base-url:env X}/p"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserInfo(c.url), c.info) << c.url;
    EXPECT_EQ(WithoutUserInfo(c.url), c.shown) << c.url;
  }
}

TEST(OriginOf, DefaultsThePortAndLowerCases) {
  auto a = OriginOf("HTTPS://Example.TEST/x");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (Origin{"https", "example.test", "443"}));
  EXPECT_EQ(*OriginOf("https://example.test:443/y"), *a);
  EXPECT_NE(*OriginOf("http://example.test/x"), *a);
  EXPECT_NE(*OriginOf("https://example.test:8443/x"), *a);
  EXPECT_FALSE(OriginOf("not a url"));
}

TEST(ResolveReference, RelativeAndAbsoluteTargets) {
  EXPECT_EQ(*ResolveReference("http://h:1/a/b?q=1", "/c"), "http://h:1/c");
  EXPECT_EQ(*ResolveReference("http://h:1/a/b", "c?x=2"), "http://h:1/a/c?x=2");
  EXPECT_EQ(*ResolveReference("http://h:1/a", "https://o/p"), "https://o/p");
}

}  // namespace
}  // namespace ostrel::http
