// The document as a whole: `wrap`, body dispatch, header nodes, value chains
// and the checks run after the body.
#include <gtest/gtest.h>

#include "policy/parse.h"
#include "policy/policy_test_util.h"

namespace ostrel::policy {
namespace {

using testing::ErrorCase;
using testing::ParseError;
using testing::Policy;

// The text has no `trelkfile: base-url: ` in front, as the cases add it. It is a std::string
// because a literal plus a `const char*` would not compile. The argument count is fixed at 1, so
// the three-argument case spells out its own message.
const std::string kValueArity =
    "value needs a provider and an address, e.g. `value ssm \"/forgejo/api-token\"` (got 1 arg(s))";

// Parsing refuses in two stages. The body is read node by node and stops at the first bad one, so
// `inherit` is reported even where `auth` is missing too. Only a body that reads through reaches
// the final checks, which is why `wrap tool ops` with no body at all fails on the missing spec.
TEST(DocumentTest, RefusesWithExactMessage) {
  // Two things are easy to break here. Arity errors of `spec` and of the string form of `base-url`
  // start with the node name and carry no `trelkfile: ` prefix. Empty blocks also count
  // differently: `base-url { }` is treated as having no block and falls to the string form, while
  // `value env A { }` is treated as having one and is refused for giving both forms.
  const ErrorCase cases[] = {
      {"empty document", "", "trelkfile: missing top-level `wrap` node"},
      {"no wrap among other nodes", "spec \"x\"\nother tool\n", "trelkfile: missing top-level `wrap` node"},
      {"wrap without command path", "wrap { spec x }",
       "trelkfile: `wrap` needs a command path, e.g. `wrap ostrel ops forgejo`"},
      {"wrap properties are no command path", "wrap name=tool",
       "trelkfile: `wrap` needs a command path, e.g. `wrap ostrel ops forgejo`"},
      {"bare wrap fails on the missing spec first", "wrap tool ops", "trelkfile: `spec` is required"},
      {"missing auth", "wrap tool { spec api.json }", "trelkfile: `auth` block is required"},
      {"spec without value", Policy("spec"), "spec expects exactly one value, got 0"},
      {"spec with two values", Policy("spec a b"), "spec expects exactly one value, got 2"},
      {"unknown body node", Policy("frobnicate x"),
       "trelkfile: unknown node \"frobnicate\" in wrap body (fail-closed)"},
      {"reserved body node", Policy("stream x"),
       "trelkfile: \"stream\" is reserved for a future version and is not implemented in v1 (fail-closed)"},
      {"inherit as first child", "wrap tool { inherit \"base.kdl\"\n spec x }",
       "trelkfile: `inherit` needs file-path resolution; load with trelkfile.ParseFile (fail-closed)"},
      {"inherit after a valid body", Policy("inherit \"base.kdl\""),
       "trelkfile: `inherit` needs file-path resolution; load with trelkfile.ParseFile (fail-closed)"},
      {"error before inherit wins", "wrap tool { spec\n inherit \"base.kdl\" }",
       "spec expects exactly one value, got 0"},
      // base-url, string form
      {"base-url without value", Policy("base-url"), "base-url expects exactly one value, got 0"},
      {"base-url empty block falls back to string form", Policy("base-url { }"),
       "base-url expects exactly one value, got 0"},
      {"base-url two values", Policy("base-url a b"), "base-url expects exactly one value, got 2"},
      {"base-url both forms", Policy("base-url \"a\"\nbase-url { value env B }"),
       "trelkfile: base-url set both as a string and a `{ value }` block; pick one"},
      {"base-url both forms, block first", Policy("base-url { value env B }\nbase-url \"a\""),
       "trelkfile: base-url set both as a string and a `{ value }` block; pick one"},
      // base-url, block form
      {"base-url unknown field", Policy("base-url { url \"https://x\" }"),
       "trelkfile: base-url: unknown field \"url\" (want value; fail-closed)"},
      {"unknown field after a good value", Policy("base-url { value env B\n url x }"),
       "trelkfile: base-url: unknown field \"url\" (want value; fail-closed)"},
      {"inline value with one argument", Policy("base-url { value ssm }"), "trelkfile: base-url: " + kValueArity},
      {"inline value with three arguments", Policy("base-url { value env A B }"),
       "trelkfile: base-url: value needs a provider and an address, e.g. `value ssm \"/forgejo/api-token\"` (got 3 "
       "arg(s))"},
      {"inline value with empty provider", Policy("base-url { value \"\" X }"),
       "trelkfile: base-url: value needs a non-empty provider and address"},
      {"inline value with empty address", Policy("base-url { value env \"\" }"),
       "trelkfile: base-url: value needs a non-empty provider and address"},
      {"empty value block", Policy("base-url { value { } }"),
       "trelkfile: base-url: value block is empty; list at least one `<provider> \"<address>\"` fallback source"},
      {"arguments and a block", Policy("base-url { value env A { env B } }"),
       "trelkfile: base-url: value takes either an inline `value <provider> \"<address>\"` or a `{ ... }` fallback "
       "block, not both (fail-closed)"},
      {"arguments and an empty block", Policy("base-url { value env A { } }"),
       "trelkfile: base-url: value takes either an inline `value <provider> \"<address>\"` or a `{ ... }` fallback "
       "block, not both (fail-closed)"},
      {"block source without address", Policy("base-url { value { env } }"),
       "trelkfile: base-url: value source \"env\" needs an address, e.g. `env \"/forgejo/api-token\"` (got 0 arg(s))"},
      {"block source with two addresses", Policy("base-url { value { ssm \"/a\" \"/b\" } }"),
       "trelkfile: base-url: value source \"ssm\" needs an address, e.g. `ssm \"/forgejo/api-token\"` (got 2 arg(s))"},
      {"block source with a property", Policy("base-url { value { env X y=1 } }"),
       "trelkfile: base-url: value source \"env\" takes a single address argument, no children or properties "
       "(fail-closed)"},
      {"block source with children", Policy("base-url { value { env X { z 1 } } }"),
       "trelkfile: base-url: value source \"env\" takes a single address argument, no children or properties "
       "(fail-closed)"},
      {"block source with empty address", Policy("base-url { value { env \"\" } }"),
       "trelkfile: base-url: value source needs a non-empty provider and address"},
      {"block source with empty provider", Policy("base-url { value { \"\" X } }"),
       "trelkfile: base-url: value source needs a non-empty provider and address"},
      {"first failing source ends the chain", Policy("base-url { value { env A\n ssm\n file } }"),
       "trelkfile: base-url: value source \"ssm\" needs an address, e.g. `ssm \"/forgejo/api-token\"` (got 0 arg(s))"},
      // overrides
      {"override lifting nothing", Policy("never delete repo\noverride can get repo"),
       "trelkfile: `override can get repo` lifts no `never`/`cannot` (it would be a silent no-op `can`); deny the "
       "class first or drop the override"},
      {"override beside a can of the same pair", Policy("can get repo\noverride can get repo"),
       "trelkfile: `override can get repo` lifts no `never`/`cannot` (it would be a silent no-op `can`); deny the "
       "class first or drop the override"},
      {"first failing override is named", Policy("never get repo\noverride can get repo\noverride can get org"),
       "trelkfile: `override can get org` lifts no `never`/`cannot` (it would be a silent no-op `can`); deny the "
       "class first or drop the override"},
      // validation order: spec before auth before base-url before overrides
      {"spec checked before auth", "wrap tool { base-url a\n base-url { value env B } }",
       "trelkfile: `spec` is required"},
      {"base-url checked before overrides", Policy("base-url a\nbase-url { value env B }\noverride can get repo"),
       "trelkfile: base-url set both as a string and a `{ value }` block; pick one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ParseError gives the error text, or `<parsed>` when the document is accepted, so a refusal
    // that stops working shows up as a plain mismatch.
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// The bare word is enough to trigger the refusal, so it is decided by the node name before any
// argument is looked at. Inside a grant block the same words get the ordinary unknown-node message
// instead.
TEST(DocumentTest, EveryReservedWordIsRefusedInTheWrapBody) {
  // A word that becomes a real body node has to leave this list, since its bare form would then
  // give a different result.
  for (const char* word : {"read", "emit", "cursor", "each", "yield", "follow", "stream", "tail"}) {
    SCOPED_TRACE(word);
    // The first literal is turned into a std::string so that `+` joins text; adding `word` to a
    // literal would be adding two pointers.
    EXPECT_EQ(ParseError(Policy(word)), std::string("trelkfile: \"") + word +
                                            "\" is reserved for a future version and is not implemented in v1 "
                                            "(fail-closed)");
  }
}

// The quote opened before `x` is still open at the line break, so the KDL reader fails before any
// policy rule is applied.
TEST(DocumentTest, KdlSyntaxErrorIsWrappedWithItsPosition) {
  std::string error = ParseError("wrap tool {\n  spec \"x\n");
  // Only the start is checked. The line, column and reason that follow belong to the KDL reader
  // and may change without breaking this test. `<input>` stands where a file name would be,
  // because the text was passed in directly.
  EXPECT_TRUE(error.starts_with("trelkfile: parse KDL: parse error at <input>:")) << error;
}

// This pins what the Policy helper adds around a body: the `tool ops` path, a spec and a bearer
// auth. Other tests rely on it, for example when a single extra `spec` already counts as the
// second one.
TEST(DocumentTest, ReadsTheMinimalDocument) {
  auto doc = Parse(Policy(""));
  ASSERT_TRUE(doc) << doc.error().Text();
  // Each argument of `wrap` becomes one element, in order, rather than one joined string.
  EXPECT_EQ(doc->Group, (std::vector<std::string>{"tool", "ops"}));
  EXPECT_EQ(doc->Spec, "api.json");
  EXPECT_EQ(doc->Auth.Scheme, "bearer");
  EXPECT_EQ(doc->BaseURL, "");
  // Both forms of base-url may be unset at once. Unlike `spec` and `auth`, its absence is not an
  // error.
  EXPECT_TRUE(doc->BaseURLValue.IsZero());
  EXPECT_TRUE(doc->Grants.empty());
}

// `bogus` would be refused inside the wrap that is read, so a successful parse shows that the
// children of the other nodes, including those of the second `wrap`, are not examined.
TEST(DocumentTest, IgnoresTopLevelNodesBesideTheFirstWrap) {
  auto doc = Parse("notes \"anything\" { bogus }\n" + Policy("can get repo") + "wrap other { bogus }\n");
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Group, (std::vector<std::string>{"tool", "ops"}));
  ASSERT_EQ(doc->Grants.size(), 1u);
}

// An argument that is not a string is neither refused nor dropped. It is stored as text naming its
// kind and value, so 7 becomes `<kdl.Int 7>` and still takes its place in the command path.
TEST(DocumentTest, NonStringValuesReadAsKindAndValue) {
  auto doc = Parse("wrap tool 7 #true #null 1.5 { spec 12\n auth bearer { value env T } }");
  ASSERT_TRUE(doc) << doc.error().Text();
  // Null has no value to print and reads as `<nil>` inside the brackets.
  EXPECT_EQ(doc->Group, (std::vector<std::string>{"tool", "<kdl.Int 7>", "<kdl.Bool true>", "<kdl.Null <nil>>",
                                                  "<kdl.Float 1.5>"}));
  EXPECT_EQ(doc->Spec, "<kdl.Int 12>");
}

// The integer is about 1.2e29, beyond the 64-bit limit of about 9.2e18, and 1e400 is beyond the
// largest double, about 1.8e308. Both keep the digits as written under their own kinds instead of
// overflowing or turning into infinity.
TEST(DocumentTest, BigNumbersReadAsTheirKinds) {
  auto doc = Parse(Policy("doc-link 123456789012345678901234567890 1e400"));
  ASSERT_TRUE(doc) << doc.error().Text();
  // Indexing an empty vector is undefined, so the size has to hold before the elements are read.
  ASSERT_EQ(doc->DocLinks.size(), 1u);
  EXPECT_EQ(doc->DocLinks[0].Href, "<kdl.BigInt 123456789012345678901234567890>");
  EXPECT_EQ(doc->DocLinks[0].Text, "<kdl.BigFloat 1e400>");
}

// The other values are quoted and valid in both versions, so `enabled=true` is what makes the
// document depend on the KDL 1 reading.
TEST(DocumentTest, AcceptsADocumentThatOnlyParsesAsKdl1) {
  // Bare `true` is a boolean in KDL 1 and a syntax error in KDL 2.
  auto doc = Parse(
      "wrap \"tool\" {\n spec \"api.json\"\n auth \"bearer\" { value \"env\" \"T\"; }\n"
      " can \"get\" \"repo\" enabled=true\n}\n");
  ASSERT_TRUE(doc) << doc.error().Text();
  ASSERT_EQ(doc->Grants.size(), 1u);
  // The property ends up in the same `<kdl.Bool true>` form that `#true` gives in a KDL 2
  // document.
  EXPECT_EQ(doc->Grants[0].Props, (std::map<std::string, std::string>{{"enabled", "<kdl.Bool true>"}}));
}

// Only arguments form the command path. `mode=x` adds nothing to Group, just as `wrap name=tool`
// alone counts as having no path.
TEST(DocumentTest, WrapPropertiesAreIgnored) {
  auto doc = Parse("wrap tool mode=x { spec a\n auth bearer { value env T } }");
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Group, std::vector<std::string>{"tool"});
}

// Policy already contains `spec api.json`, so the spec in this body is the later one. Repeating
// base-url is accepted because both nodes use the string form; mixing the two forms is refused.
TEST(DocumentTest, LaterHeaderNodesOverwriteEarlierOnes) {
  auto doc = Parse(Policy("spec second.json\nbase-url \"a.example\"\nbase-url \"b.example\""));
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Spec, "second.json");
  EXPECT_EQ(doc->BaseURL, "b.example");
}

// With a non-empty block the argument `ignored` is dropped and BaseURL stays empty, so the check
// against setting both forms does not fire. That check needs two separate base-url nodes.
TEST(DocumentTest, BaseURLBlockKeepsTheLastValueChain) {
  auto doc = Parse(Policy("base-url ignored { value env FIRST\n value { ssm \"/x\"\n env Y } }"));
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->BaseURL, "");
  // The second `value` replaces the chain rather than extending it, so FIRST is gone and the
  // sources are those of the last block in their written order.
  EXPECT_EQ(doc->BaseURLValue.Sources, (std::vector<ValueSource>{{"ssm", "/x"}, {"env", "Y"}}));
  EXPECT_EQ(doc->BaseURLValue.String(), "ssm /x | env Y");
}

// A deny matches when its verb is the same and its resource is either the same or `*`. Overrides
// are checked after the whole body is read, so the second body may put the override before the
// `cannot` it lifts.
TEST(DocumentTest, OverrideNeedsADenyOfTheSamePairOrAWildcard) {
  const char* valid[] = {
      "never get *\noverride can get repo",
      "override can get repo\ncannot get repo",
      "never get repo\noverride can get repo",
  };
  for (const char* body : valid) {
    SCOPED_TRACE(body);
    // `<parsed>` is the helper's text for success, so a refusal here would show its message in the
    // failure output.
    EXPECT_EQ(ParseError(Policy(body)), "<parsed>");
  }
}

// An empty chain prints as an empty string and counts as zero; one source is enough to make it
// non-zero. No bar is added around a single source.
TEST(ValueChainTest, StringJoinsSourcesWithBars) {
  EXPECT_EQ(ValueChain{}.String(), "");
  EXPECT_TRUE(ValueChain{}.IsZero());
  ValueChain one{{{"env", "TOKEN"}}};
  EXPECT_EQ(one.String(), "env TOKEN");
  EXPECT_FALSE(one.IsZero());
  EXPECT_TRUE(ValueSource{}.IsZero());
}

}  // namespace
}  // namespace ostrel::policy
