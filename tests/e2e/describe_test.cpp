// The surface reference, from the program's describe leaf and from the
// policy author's check tool.
#include <gmock/gmock.h>

#include "e2e_harness.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;

using Describe = E2E;

// Goes through RunProgram and not the fixture's RunWith, so no working directory is set for the
// child. The environment is a parameter because Env() is a protected member that a free function
// cannot reach.
test::ProcessResult Loomwright(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  return RunProgram(OSTREL_E2E_LOOMWRIGHT, args, env);
}

TEST_F(Describe, PrintsTheReviewedReference) {
  auto r = Run({"ops", "shop", "describe"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole text is compared, so a changed blank line in the output also needs the fixture
  // changed.
  EXPECT_EQ(r.out, test::ReadFileOrEmpty(Fixture("shop.describe.md")));
  auto record = SingleAuditRecord();
  const json::Value* verb = record.Find("verb");
  // Stops the test before the next line would dereference a null pointer or read a non-string.
  ASSERT_TRUE(verb && verb->is_string());
  EXPECT_EQ(verb->as_string(), "ostrel-kdl-write.ops.shop.describe");
}

TEST_F(Describe, OtherSchemesNameTheirSecretSource) {
  auto r = Run({"ops", "bear", "describe"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The sentence names the variable that holds the token, although Env() sets that variable to a
  // real value for this run.
  EXPECT_THAT(r.out, HasSubstr("Authenticates with the \"Authorization\" header (scheme bearer), reading the token "
                               "from env BEAR_TOKEN. The token value is never shown.\n"));
  r = Run({"ops", "qp", "describe"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Authenticates with query parameters (scheme query-param), reading each secret from "
                               "api_key=env QP_KEY. The secret values are never shown.\n"));
  EXPECT_THAT(r.out, HasSubstr("- `--z` (string, optional)\n"));
}

// Expects the same fixture file as PrintsTheReviewedReference, so the program and the check tool
// cannot drift apart in wording unnoticed.
TEST_F(Describe, LoomwrightCheckPrintsTheSameProse) {
  auto r = Loomwright({"check", Fixture("shop.kdl"), Fixture("shop.json")}, Env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, test::ReadFileOrEmpty(Fixture("shop.describe.md")));
}

TEST_F(Describe, LoomwrightCheckJson) {
  auto r = Loomwright({"check", "--json", Fixture("shop.kdl"), Fixture("shop.json")}, Env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto surface = MustParse(r.out);
  ASSERT_TRUE(surface.is_object());
  // Env() does set this variable to the server's address, yet the surface has to report the source
  // and not the resolved value.
  EXPECT_EQ(surface.Find("base_url")->as_string(), "(resolved from env OSTREL_E2E_BASE_URL)");
  EXPECT_EQ(surface.Find("auth")->Find("header")->as_string(), "x-api-key");
  EXPECT_EQ(surface.Find("auth")->Find("source")->as_string(), "env SHOP_KEY");
  EXPECT_EQ(surface.Find("verbs")->as_array().size(), 6u);
  EXPECT_EQ(surface.Find("denied")->as_array().size(), 2u);
  // A policy without actions leaves the member out; an empty array would fail here.
  EXPECT_EQ(surface.Find("actions"), nullptr);
  // Picks the verb by position, so reordering the verbs in the output breaks the checks below even
  // when their content is right.
  const json::Value& close = surface.Find("verbs")->as_array()[3];
  EXPECT_EQ(close.Find("fixed_body")->Find("state")->as_string(), "closed");
  EXPECT_EQ(close.Find("method")->as_string(), "PATCH");
}

// Every kind of composite action as a mounted policy renders it: calls with
// compensations and a canary, a poll with a pre-flight default and a
// fail-when, a cached collection.
TEST_F(Describe, ActionsPrintTheReviewedReference) {
  auto r = Loomwright({"check", Fixture("flow.kdl"), Fixture("flow.json")}, Env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, test::ReadFileOrEmpty(Fixture("flow.describe.md")));

  r = Loomwright({"check", "--json", Fixture("flow.kdl"), Fixture("flow.json")}, Env());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto surface = MustParse(r.out);
  ASSERT_TRUE(surface.is_object());
  const json::Value* actions = surface.Find("actions");
  // The size is part of the assertion because the next line indexes element 2.
  ASSERT_TRUE(actions && actions->is_array() && actions->as_array().size() == 3u);
  const json::Value& collect = *actions->as_array()[2].Find("collect");
  EXPECT_EQ(collect.Find("default_limit")->as_number(), 2);
  EXPECT_EQ(collect.Find("cache")->as_string(), "10m0s");
}

// The specification is the same shop.json that passes above, so the failure comes from the policy.
// Standard output must stay empty: no partial reference before the error.
TEST_F(Describe, LoomwrightCheckReportsThePolicyError) {
  auto r = Loomwright({"check", Fixture("broken.kdl"), Fixture("shop.json")}, Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "loomwright: specverb: cannot resolve \"frobnicate\" \"item\": no operation matches by convention; add "
            "`op \"<operationId>\"`\n");
}

}  // namespace
}  // namespace ostrel::e2e
