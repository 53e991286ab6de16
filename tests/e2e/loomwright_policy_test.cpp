// The policy author's checks: `loomwright lint` (one small policy per warning)
// and `loomwright test` (passing cases, each kind of failing case, JSON,
// coverage, malformed case files), on the shop description.
#include <gmock/gmock.h>

#include "e2e_harness.h"
#include "json/parse.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shop surface with `body` as its grants and restrictions.
std::string ShopPolicy(const std::string& body) {
  return "wrap t ops shop {\n"
         "  spec shop.json\n"
         "  base-url \"http://shop.test\"\n"
         "  auth header-token {\n"
         "    header x-api-key\n"
         "    value env SHOP_KEY\n"
         "  }\n" +
         body + "}\n";
}

// Fixture for the policy tool. Lint and Test write their inputs to fixed names in the test's home
// directory and then go through Tool, so a second call in the same test replaces the files of the
// first. That is what lets the table tests below run many policies in one loop.
class Loomwright : public E2E {
 protected:
  test::ProcessResult Tool(const std::vector<std::string>& args) const {
    return RunProgram(OSTREL_E2E_LOOMWRIGHT, args, Env());
  }
  // Writes the policy and runs `lint` on it.
  test::ProcessResult Lint(const std::string& body, std::vector<std::string> flags = {}) const {
    home_.WriteFile("p.kdl", ShopPolicy(body));
    std::vector<std::string> args = {"lint"};
    // Flags go between the subcommand and the file paths.
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(home_.Join("p.kdl"));
    args.push_back(Fixture("shop.json"));
    return Tool(args);
  }
  // Writes the policy and the cases and runs `test` on them.
  test::ProcessResult Test(const std::string& body, const std::string& cases,
                           std::vector<std::string> flags = {}) const {
    home_.WriteFile("p.kdl", ShopPolicy(body));
    home_.WriteFile("cases.kdl", cases);
    std::vector<std::string> args = {"test"};
    args.insert(args.end(), flags.begin(), flags.end());
    // The order matters, as these are positional: policy, API description, cases.
    for (const auto& a : {home_.Join("p.kdl"), Fixture("shop.json"), home_.Join("cases.kdl")}) args.push_back(a);
    return Tool(args);
  }
};

// ---- lint ----

struct LintCase {
  // Used as the SCOPED_TRACE label, so a failure inside the loop says which entry it belongs to.
  const char* name;
  const char* policy;
  const char* warning;  // the whole first line after "PATH:"
  // The second output line, compared in full along with its indent.
  const char* fix;
};

TEST_F(Loomwright, LintWarnsOncePerFaultWithItsPositionAndAFix) {
  const LintCase cases[] = {
      {"a deny another grant makes runnable",
       "  never archive item {\n    op itemEdit\n  }\n  can edit item\n",
       "8:3: deny-bypassed: `never archive item` resolves to itemEdit (PATCH /items/{owner}/{name}), which "
       "`can edit item` (line 11) runs: the denial holds for its verb only",
       "  fix: add `omit <member>` to `can edit item` for each body member the denial guards, or deny `edit item` "
       "as well"},
      {"a grant written twice", "  can get item\n  can list item\n  can get item\n  can get item\n",
       "10:3: written-twice: `can get item` is written 3 times (first at line 8); only one of them counts",
       "  fix: keep one line and merge what the others carry (op, body, omit, message, describe)"},
      {"a deny written twice as never and cannot", "  never delete item\n  cannot delete item\n  can get item\n",
       "9:3: written-twice: `cannot delete item` is written 2 times (first at line 8); only one of them counts",
       "  fix: keep one line and merge what the others carry (op, body, omit, message, describe)"},
      {"a pattern that matches nothing", "  restrict owner matches \"acme-*\" \"acme-[\"\n  can get item\n",
       "8:3: pattern-matches-nothing: `restrict owner`: the pattern \"acme-[\" is malformed (an unclosed or empty "
       "set, a dangling backslash or range) and matches nothing",
       "  fix: close the set, or put a backslash before a character meant literally"},
      {"a restriction no granted path has", "  restrict shelf matches \"a*\"\n  can get item\n",
       "8:3: unused-restriction: `restrict shelf`: no granted operation has a path parameter named \"shelf\", so "
       "the restriction guards nothing",
       "  fix: name the path parameter as the API description writes it"},
      {"a grant a deny shadows", "  can delete item\n  never delete item\n  can get item\n",
       "8:3: shadowed-grant: `can delete item` is shadowed by `never delete item` (line 9) and no override lifts "
       "it: the grant mounts nothing",
       "  fix: remove the grant, or write `override can delete item` if the escalation is meant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Lint(c.policy);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // The whole of stdout is compared, so an entry also fails if its policy sets off a second
    // warning of another kind. Policies added here must contain exactly one fault.
    EXPECT_EQ(r.out, home_.Join("p.kdl") + ":" + c.warning + "\n" + c.fix + "\n");
    EXPECT_EQ(r.err, "loomwright: 1 warning(s) in " + home_.Join("p.kdl") + "\n");
  }
}

TEST_F(Loomwright, LintTakesANarrowedGrantOrAnOverrideAsMeant) {
  // Near misses of the faults above. The restriction names a parameter that a granted path has,
  // the edit grant omits a member, and the deny is lifted by an explicit override, so each of
  // these must stay silent and exit with 0.
  const char* clean[] = {
      "  can get item\n  can list item\n  restrict owner matches \"acme-*\"\n",
      // The grant omits a member: the author narrowed it on purpose.
      "  never archive item {\n    op itemEdit\n  }\n  can edit item {\n    omit state\n  }\n",
      "  never delete item\n  override can delete item\n",
  };
  for (const char* policy : clean) {
    SCOPED_TRACE(policy);
    auto r = Lint(policy);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Loomwright, LintJsonListsTheWarnings) {
  auto r = Lint("  can get item\n  can get item\n", {"--json"});
  EXPECT_EQ(r.exit_code, 1);
  auto list = json::Parse(r.out);
  // The check for a parsed value must come first, because the lines below dereference it.
  ASSERT_TRUE(list && list->is_array()) << r.out;
  ASSERT_EQ(list->as_array().size(), 1u);
  const auto& w = list->as_array()[0];
  EXPECT_EQ(*w.Find("kind"), json::Value("written-twice"));
  EXPECT_EQ(*w.Find("line"), json::Value(9.0));
  EXPECT_EQ(*w.Find("column"), json::Value(3.0));
  // The JSON text leaves out the "fix: " label that the plain output puts in front.
  EXPECT_THAT(w.Find("fix")->as_string(), StartsWith("keep one line"));
  r = Lint("  can get item\n", {"--json"});
  EXPECT_EQ(r.exit_code, 0);
  // With no warnings the JSON form still prints an empty array, so a consumer can parse stdout
  // either way; the plain form prints nothing.
  EXPECT_EQ(r.out, "[]\n");
}

TEST_F(Loomwright, LintOfAPolicyThatDoesNotMountFailsAsCheckDoes) {
  // Exit code 1 is shared with a lint that found warnings. What tells the two apart is the empty
  // stdout and the resolver's message on stderr.
  auto r = Lint("  can frobnicate item\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("loomwright: specverb: cannot resolve \"frobnicate\" \"item\""));
}

// ---- test ----

constexpr const char* kShopGrants =
    "  restrict owner matches \"acme-*\"\n"
    "  can get item\n"
    "  can list item\n"
    "  can create item\n"
    "  can close item {\n"
    "    body state=closed\n"
    "  }\n"
    "  never purge item {\n"
    "    message \"purging is irreversible; archive the item instead\"\n"
    "  }\n"
    "  action view item {\n"
    "    input owner {\n"
    "      positional\n"
    "      required\n"
    "    }\n"
    "    input name {\n"
    "      positional\n"
    "      required\n"
    "    }\n"
    "    call get item {\n"
    "      args {\n"
    "        owner $owner\n"
    "        name $name\n"
    "      }\n"
    "    }\n"
    "    call list item\n"
    "  }\n";

// Together these reach each grant, the denial and the action in kShopGrants. The command line sits
// inside a KDL string, so its own quoting uses single quotes. In the gated case the owner
// 'acme-a;b' still matches acme-*, which leaves the semicolon as the reason for refusal, while
// "other" in the restricted case fails the pattern. --state is a usage error because the grant
// fixes that member. The plan names both calls of the action in the order they run.
constexpr const char* kPassingCases =
    "sends \"item get acme-a w\" GET \"/items/acme-a/w\"\n"
    "sends \"item list --limit 5 --q 'red shoes'\" GET \"/items\" query.limit=5 query.q=\"red shoes\"\n"
    "sends \"item create --title T --price 2.5\" POST \"/items\" body.title=T body.price=2.5\n"
    "sends \"item close acme-a w\" PATCH \"/items/acme-a/w\" body.state=closed\n"
    "denied \"item purge acme-a w\" \"irreversible\"\n"
    "restricted \"item close other w\" \"outside the allowed scope\"\n"
    "gated \"item close 'acme-a;b' w\"\n"
    "usage \"item close acme-a\" \"positional\"\n"
    "usage \"item close acme-a w --state open\"\n"
    "plan \"item view acme-a w\" GET \"/items/acme-a/w\" GET \"/items\"\n";

TEST_F(Loomwright, TestPassesAFileThatReachesEverything) {
  // With --require-coverage a grant added to kShopGrants without a matching case makes this run
  // fail.
  auto r = Test(kShopGrants, kPassingCases, {"--require-coverage"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // One per line of kPassingCases; the count has to change with it.
  EXPECT_EQ(r.out, "10 passed, 0 failed\n");
  EXPECT_EQ(r.err, "");
  // Nothing ran for real: no audit log was even opened.
  EXPECT_TRUE(AuditLines().empty());
}

struct FailingCase {
  const char* name;
  const char* line;
  // The remainder of the line, holding both the expectation and the actual outcome.
  const char* report;  // after "PATH:1:1: FAIL "
};

TEST_F(Loomwright, EachKindOfFailingCaseSaysWhatWasExpectedAndWhatHappened) {
  // The "got" side describes whatever the command really came to: a request with its query or
  // body, a policy denial with its message, or a plan as a comma-separated list. A query
  // expectation is echoed in quotes, limit="6", since query values are text, while a body number
  // such as price=2 stays bare.
  const FailingCase cases[] = {
      {"another path", "sends \"item get acme-a w\" GET \"/items/acme-a/x\"",
       "sends \"item get acme-a w\": expected GET /items/acme-a/x, got GET /items/acme-a/w"},
      {"another method", "sends \"item close acme-a w\" PUT \"/items/acme-a/w\"",
       "sends \"item close acme-a w\": expected PUT /items/acme-a/w, got PATCH /items/acme-a/w body "
       "{\"state\":\"closed\"}"},
      {"another query member", "sends \"item list --limit 5\" GET \"/items\" query.limit=6",
       "sends \"item list --limit 5\": expected GET /items query.limit=\"6\", got GET /items?limit=5"},
      {"a missing body member", "sends \"item create --title T\" POST \"/items\" body.price=2",
       "sends \"item create --title T\": expected POST /items body.price=2, got POST /items body {\"title\":\"T\"}"},
      {"sends but denied", "sends \"item purge acme-a w\" DELETE \"/items/acme-a/w\"",
       "sends \"item purge acme-a w\": expected DELETE /items/acme-a/w, got denied by policy: purging is "
       "irreversible; archive the item instead"},
      {"denied but sends", "denied \"item get acme-a w\"",
       "denied \"item get acme-a w\": expected denied by policy, got GET /items/acme-a/w"},
      {"denied with another message", "denied \"item purge acme-a w\" \"web interface\"",
       "denied \"item purge acme-a w\": expected denied by policy with a message holding \"web interface\", got "
       "denied by policy: purging is irreversible; archive the item instead"},
      {"restricted but in scope", "restricted \"item get acme-b w\"",
       "restricted \"item get acme-b w\": expected refused by a restriction, got GET /items/acme-b/w"},
      {"gated but clean", "gated \"item get acme-b w\"",
       "gated \"item get acme-b w\": expected refused by the argument gate, got GET /items/acme-b/w"},
      {"usage but runs", "usage \"item get acme-b w\"",
       "usage \"item get acme-b w\": expected a usage error, got GET /items/acme-b/w"},
      {"another plan", "plan \"item view acme-a w\" GET \"/items/acme-a/w\"",
       "plan \"item view acme-a w\": expected plan GET /items/acme-a/w, got GET /items/acme-a/w, GET /items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is the sole line of its file, so its report is at 1:1.
    auto r = Test(kShopGrants, std::string(c.line) + "\n");
    EXPECT_EQ(r.exit_code, 1);
    // Compared as a prefix, because the grants that a single case leaves unreached are listed
    // between the failure and the totals.
    EXPECT_THAT(r.out, StartsWith(home_.Join("cases.kdl") + ":1:1: FAIL " + c.report + "\n"));
    EXPECT_THAT(r.out, HasSubstr("0 passed, 1 failed\n"));
    EXPECT_EQ(r.err, "loomwright: 1 case(s) failed\n");
  }
}

TEST_F(Loomwright, TestListsWhatNoCaseReachedAndCanRequireIt) {
  const std::string cases = "sends \"item get acme-a w\" GET \"/items/acme-a/w\"\n";
  const std::string policy = home_.Join("p.kdl");
  const std::string listing = policy + ":10:3: not reached: grant `can list item`\n" + policy +
                              ":11:3: not reached: grant `can create item`\n" + policy +
                              ":12:3: not reached: grant `can close item`\n" + policy +
                              ":15:3: not reached: denial `never purge item`\n" + policy +
                              ":18:3: not reached: action `view-item`\n1 passed, 0 failed\n";
  // Without the flag, gaps in coverage are information and the exit code stays 0. With it, stdout
  // is identical, and just the exit code and the stderr summary differ.
  auto r = Test(kShopGrants, cases);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, listing);
  r = Test(kShopGrants, cases, {"--require-coverage"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, listing);
  EXPECT_EQ(r.err, "loomwright: 5 grant(s), denial(s) or action(s) not reached\n");
}

TEST_F(Loomwright, TestJsonReportsEveryCase) {
  // The same command is expected first to be sent and then to be denied, so one case passes and
  // one fails.
  auto r = Test(kShopGrants,
                "sends \"item get acme-a w\" GET \"/items/acme-a/w\"\ndenied \"item get acme-a w\"\n", {"--json"});
  EXPECT_EQ(r.exit_code, 1);
  auto report = json::Parse(r.out);
  ASSERT_TRUE(report && report->is_object()) << r.out;
  EXPECT_EQ(*report->Find("passed"), json::Value(1.0));
  EXPECT_EQ(*report->Find("failed"), json::Value(1.0));
  const auto& cases = report->Find("cases")->as_array();
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(*cases[0].Find("passed"), json::Value(true));
  // A passing case has no "expected" member at all; Find returns nullptr for it rather than a JSON
  // null.
  EXPECT_EQ(cases[0].Find("expected"), nullptr);
  EXPECT_EQ(*cases[1].Find("line"), json::Value(2.0));
  EXPECT_EQ(*cases[1].Find("got"), json::Value("GET /items/acme-a/w"));
  // Both cases exercise the get grant, which leaves list, create, close, the purge denial and the
  // view action: five.
  EXPECT_EQ(report->Find("unreached")->as_array().size(), 5u);
}

struct MalformedCase {
  const char* name;
  const char* cases;
  // An empty string means that the parser's own wording is not pinned and just the start of the
  // message is checked.
  const char* error;  // after "loomwright: cases: PATH:"
};

TEST_F(Loomwright, AMalformedCaseFileNamesThePosition) {
  // The first entry leaves a KDL string open, so the file does not parse. The unclosed single
  // quote further down is different: the KDL is valid there, and the error comes from splitting
  // the command line inside it. In the unknown-kind entry the fault is on the second line with a
  // two-space indent, hence 2:3.
  const MalformedCase cases[] = {
      {"KDL syntax", "sends \"item get acme-a w\" GET \"/items\n", ""},
      {"unknown kind", "sends \"item get a w\" GET \"/x\"\n  expects \"item get a w\"\n",
       "2:3: unknown case \"expects\" (want sends | denied | restricted | gated | usage | plan)"},
      {"sends without a path", "sends \"item get a w\" GET\n",
       "1:1: sends needs a command line, a method and a path, e.g. `sends \"repo get o r\" GET \"/repos/o/r\"`"},
      {"a path without a slash", "sends \"item get a w\" GET \"items\"\n",
       "1:1: sends: the path \"items\" must begin with \"/\""},
      {"an unknown member", "sends \"item get a w\" GET \"/items/a/w\" head.x=1\n",
       "1:1: unknown property \"head.x\" (want query.NAME=VALUE or body.NAME=VALUE)"},
      {"a plan with half a request", "plan \"item view a w\" GET \"/items/a/w\" GET\n",
       "1:1: plan: each request is a method and a path; one is missing"},
      {"an unclosed quote", "denied \"item purge 'a w\"\n", "1:1: the command line has an unclosed single quote"},
      {"a block", "denied \"item purge a w\" {\n  message x\n}\n",
       "1:1: denied takes no block; write the case on one line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Test(kShopGrants, c.cases);
    EXPECT_EQ(r.exit_code, 1);
    // A bad line rejects the file as a whole. The first case in the unknown-kind entry is well
    // formed, yet no result is printed for it.
    EXPECT_EQ(r.out, "");
    // This tests the first character and not the pointer, so entries must use "" rather than
    // nullptr when they leave the wording open.
    if (*c.error) {
      EXPECT_EQ(r.err, "loomwright: cases: " + home_.Join("cases.kdl") + ":" + c.error + "\n");
    } else {
      EXPECT_THAT(r.err, StartsWith("loomwright: cases: parse error at " + home_.Join("cases.kdl") + ":"));
    }
  }
}

}  // namespace
}  // namespace ostrel::e2e
