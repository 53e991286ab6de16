// The `auth` node and its three schemes.
#include <gtest/gtest.h>

#include "policy/parse.h"
#include "policy/policy_test_util.h"

namespace ostrel::policy {
namespace {

using testing::ErrorCase;
using testing::ParseError;

// A document whose only header beside `spec` is the given auth node.
std::string WithAuth(std::string_view auth) { return "wrap tool {\n  spec api.json\n  " + std::string(auth) + "\n}\n"; }

// The cases that lack `header`, lack `value` or have no block at all expect this one text, so the
// message names both required fields whichever is absent.
const char* const kRequiresHeaderToken =
    "trelkfile: auth header-token requires `header` and `value <provider> \"...\"`";

// WithAuth supplies a valid `wrap` and `spec`, so the auth fragment is what fails in these
// documents. The wording differs by scheme: a one-argument `value` is reported under `auth value`
// for header-token and under `auth bearer value` for bearer, while a chain error inside a param is
// prefixed with `auth query-param api_key:`.
TEST(AuthTest, RefusesWithExactMessage) {
  // A `\n` inside a fragment ends a KDL node, so it is part of the case. In `header\n value env T`
  // the header node has no argument and the error says got 0; with a space there, `value`, `env`
  // and `T` would become arguments of `header` and the count would be 3.
  const ErrorCase cases[] = {
      {"bare auth", WithAuth("auth"), "trelkfile: auth: auth expects exactly one value, got 0"},
      {"two schemes", WithAuth("auth bearer header-token { value env T }"),
       "trelkfile: auth: auth expects exactly one value, got 2"},
      {"unsupported scheme", WithAuth("auth basic { value env T }"),
       "trelkfile: auth scheme \"basic\" unsupported (want header-token | bearer | query-param)"},
      {"non-string scheme", WithAuth("auth 1"),
       "trelkfile: auth scheme \"<kdl.Int 1>\" unsupported (want header-token | bearer | query-param)"},
      // header-token
      {"header-token without header", WithAuth("auth header-token { value env TOKEN }"), kRequiresHeaderToken},
      {"header-token without value", WithAuth("auth header-token { header X-Token }"), kRequiresHeaderToken},
      {"header-token without block", WithAuth("auth header-token"), kRequiresHeaderToken},
      {"header without name", WithAuth("auth header-token { header\n value env T }"),
       "trelkfile: auth header: header expects exactly one value, got 0"},
      {"prefix with two values", WithAuth("auth header-token { header X\n prefix a b\n value env T }"),
       "trelkfile: auth prefix: prefix expects exactly one value, got 2"},
      {"header-token value with one argument", WithAuth("auth header-token { header X\n value ssm }"),
       "trelkfile: auth value needs a provider and an address, e.g. `value ssm \"/forgejo/api-token\"` (got 1 "
       "arg(s))"},
      {"header-token empty value block", WithAuth("auth header-token { header X\n value { } }"),
       "trelkfile: auth value block is empty; list at least one `<provider> \"<address>\"` fallback source"},
      {"header-token unknown field", WithAuth("auth header-token { header X\n value env T\n scheme x }"),
       "trelkfile: auth: unknown field \"scheme\" (fail-closed)"},
      // bearer
      {"bearer refuses header", WithAuth("auth bearer { header X-Key\n value env T }"),
       "trelkfile: auth bearer: unknown field \"header\" (want value; fail-closed)"},
      {"bearer refuses prefix", WithAuth("auth bearer { value env T\n prefix \"Token \" }"),
       "trelkfile: auth bearer: unknown field \"prefix\" (want value; fail-closed)"},
      {"bearer without value", WithAuth("auth bearer { }"),
       "trelkfile: auth bearer requires `value <provider> \"...\"`"},
      {"bearer without block", WithAuth("auth bearer"), "trelkfile: auth bearer requires `value <provider> \"...\"`"},
      {"bearer value with one argument", WithAuth("auth bearer { value env }"),
       "trelkfile: auth bearer value needs a provider and an address, e.g. `value ssm \"/forgejo/api-token\"` (got 1 "
       "arg(s))"},
      {"bearer fallback source without address", WithAuth("auth bearer { value { ssm \"/a\"\n env } }"),
       "trelkfile: auth bearer value source \"env\" needs an address, e.g. `env \"/forgejo/api-token\"` (got 0 "
       "arg(s))"},
      // query-param
      {"query-param without params", WithAuth("auth query-param { }"),
       "trelkfile: auth query-param requires at least one `param`"},
      {"query-param unknown field", WithAuth("auth query-param { key api_key }"),
       "trelkfile: auth query-param: unknown field \"key\" (want param; fail-closed)"},
      {"param without name", WithAuth("auth query-param { param { value env K } }"),
       "trelkfile: auth query-param: param expects exactly one value, got 0 (name it: `param key { value <provider> "
       "\"...\" }`)"},
      {"param without value", WithAuth("auth query-param { param api_key }"),
       "trelkfile: auth query-param \"api_key\" requires `value <provider> \"...\"`"},
      {"param unknown field", WithAuth("auth query-param { param api_key { secret x } }"),
       "trelkfile: auth query-param api_key: unknown field \"secret\" (want value)"},
      {"param bad chain", WithAuth("auth query-param { param api_key { value \"\" K } }"),
       "trelkfile: auth query-param api_key: value needs a non-empty provider and address"},
      {"second param fails after a good one", WithAuth("auth query-param { param a { value env A }\n param b }"),
       "trelkfile: auth query-param \"b\" requires `value <provider> \"...\"`"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong message, and
  // the trace tells which row it belongs to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole string is compared, so a change to punctuation, quoting or an example inside a
    // message has to be made here as well.
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// `auth` holds the fragment for WithAuth, not a full document, and it may contain more than one
// auth node.
struct AuthCase {
  const char* name;
  std::string auth;
  // Initialised by position: scheme, header, prefix, value chain, then the params. The first three
  // are strings, so swapping two of them still compiles. The query-param rows leave header, prefix
  // and value empty; the other rows leave the params empty.
  Auth want;
};

// Repeats follow two rules. A repeated `header`, `prefix` or `value` replaces the one before it,
// so `header A` then `header B` gives B. A repeated `param` is added instead, so two params named
// `k` both stay, in document order. Inside the second `k` the replacing rule holds again: `value
// env X` then `value literal B` leaves only `literal B`.
TEST(AuthTest, FillsTheRecordPerScheme) {
  // The expected chain for the rows that end on `value env TOKEN`. Rows testing repeats put a
  // different address first, such as OLD or X, so keeping the first value or joining both would
  // not match.
  ValueChain token{{{"env", "TOKEN"}}};
  // The space at the end of `Bearer ` and of `token ` is part of the stored prefix. For bearer the
  // scheme itself sets both header and prefix, as no field of the fragment mentions them.
  const AuthCase cases[] = {
      {"header-token with prefix",
       "auth header-token { header Authorization\n prefix \"token \"\n value env TOKEN }",
       {"header-token", "Authorization", "token ", token, {}}},
      {"header-token without prefix, fields in any order",
       "auth header-token { value env TOKEN\n header X-Api-Key }",
       {"header-token", "X-Api-Key", "", token, {}}},
      {"header-token repeats keep the last",
       "auth header-token { header A\n header B\n prefix p\n prefix q\n value env X\n value env TOKEN }",
       {"header-token", "B", "q", token, {}}},
      {"bearer fixes header and prefix",
       "auth bearer { value env TOKEN }",
       {"bearer", "Authorization", "Bearer ", token, {}}},
      {"bearer with fallback chain",
       "auth bearer { value { ssm \"/a\"\n env B } }",
       {"bearer", "Authorization", "Bearer ", ValueChain{{{"ssm", "/a"}, {"env", "B"}}}, {}}},
      {"bearer keeps the last value",
       "auth bearer { value env OLD\n value env TOKEN }",
       {"bearer", "Authorization", "Bearer ", token, {}}},
      {"query-param with one param",
       "auth query-param { param api_key { value env K } }",
       {"query-param", "", "", {}, {{"api_key", ValueChain{{{"env", "K"}}}}}}},
      {"query-param keeps params of the same name",
       "auth query-param { param k { value env A }\n param k { value env X\n value literal B } }",
       {"query-param", "", "", {}, {{"k", ValueChain{{{"env", "A"}}}}, {"k", ValueChain{{{"literal", "B"}}}}}}},
      {"auth properties are ignored",
       "auth bearer mode=strict { value env TOKEN }",
       {"bearer", "Authorization", "Bearer ", token, {}}},
      {"a later auth replaces the earlier whole",
       "auth query-param { param k { value env K } }\n  auth bearer { value env TOKEN }",
       {"bearer", "Authorization", "Bearer ", token, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Parse(WithAuth(c.auth));
    // This must be an ASSERT because the lines below dereference `doc`. It leaves the whole test,
    // so rows after a document that fails to parse are not run.
    ASSERT_TRUE(doc) << doc.error().Text();
    EXPECT_EQ(doc->Auth.Scheme, c.want.Scheme);
    EXPECT_EQ(doc->Auth.Header, c.want.Header);
    EXPECT_EQ(doc->Auth.Prefix, c.want.Prefix);
    // Comparing the text form shows a wrong chain readably, for example `ssm /a | env B`.
    EXPECT_EQ(doc->Auth.Value.String(), c.want.Value.String());
    // The params are compared only here, since the checks above stop at the value chain. For
    // query-param rows this is therefore the line that tests the result.
    EXPECT_EQ(doc->Auth, c.want);
  }
}

}  // namespace
}  // namespace ostrel::policy
