// Grant lines, overrides, restrictions and doc links.
#include <gtest/gtest.h>

#include "policy/parse.h"
#include "policy/policy_test_util.h"

namespace ostrel::policy {
namespace {

using testing::ErrorCase;
using testing::ParseError;
using testing::Policy;

// Shared by each case whose words do not fit the form: `can` missing, too few words, no words, or
// `never` in place of `can`. The wildcard case fits the form and is refused later with its own
// message.
const char* const kOverrideForm =
    "trelkfile: `override` must read `override can <verb> <resource>` (the only escalation form)";
// Both a wrong keyword and a missing glob give this text, so `restrict owner like a* b*` fails in
// the same way as `restrict owner matches`.
const char* const kRestrictForm = "trelkfile: restrict needs `restrict <param> matches \"<glob>\"...`";

// The override cases start with a matching `never` wherever they name a resource, so the refusal
// comes from the line itself and not from the later rule that an override must lift a deny.
TEST(GrantTest, RefusesWithExactMessage) {
  // The quoted label in child errors is the word that opened the line, so an override is reported
  // as `grant "override"` although its record stores `can` as the modal. An unknown child names no
  // grant at all. In the last omit case, `body state=closed` and `omit state` are each valid alone
  // and are refused only because they name the same member.
  const ErrorCase cases[] = {
      {"can without resource", Policy("can get"),
       "trelkfile: \"can\" needs a verb and a resource, e.g. `can create repos`"},
      {"never without arguments", Policy("never"),
       "trelkfile: \"never\" needs a verb and a resource, e.g. `never create repos`"},
      {"cannot without resource", Policy("cannot delete"),
       "trelkfile: \"cannot\" needs a verb and a resource, e.g. `cannot create repos`"},
      {"override without can", Policy("never get repo\noverride get repo"), kOverrideForm},
      {"override with too few words", Policy("never get repo\noverride can get"), kOverrideForm},
      {"override alone", Policy("override"), kOverrideForm},
      {"override with never", Policy("never get repo\noverride never get repo"), kOverrideForm},
      {"override of a wildcard", Policy("never delete *\noverride can delete *"),
       "trelkfile: `override can delete \"*\"` is not allowed: an override names one resource so every escalation "
       "is reviewable by name"},
      {"body without property", Policy("can close issue { body }"),
       "trelkfile: grant \"can\": `body` needs at least one key=value (e.g. `body state=\"closed\"`)"},
      {"body with only arguments", Policy("never close issue { body closed }"),
       "trelkfile: grant \"never\": `body` needs at least one key=value (e.g. `body state=\"closed\"`)"},
      {"message with two values", Policy("never delete repo { message a b }"),
       "trelkfile: grant \"never\": message expects exactly one value, got 2"},
      {"op without value", Policy("can get repo { op }"),
       "trelkfile: grant \"can\": op expects exactly one value, got 0"},
      {"describe without value", Policy("cannot get repo { describe }"),
       "trelkfile: grant \"cannot\": describe expects exactly one value, got 0"},
      {"override child labelled override", Policy("never get repo\noverride can get repo { op }"),
       "trelkfile: grant \"override\": op expects exactly one value, got 0"},
      {"unknown grant child", Policy("can get repo { summary \"x\" }"),
       "trelkfile: grant body: unknown node \"summary\" (want op | body | message | describe | omit; fail-closed)"},
      {"reserved word is just unknown in a grant", Policy("can get repo { stream }"),
       "trelkfile: grant body: unknown node \"stream\" (want op | body | message | describe | omit; fail-closed)"},
      {"omit without member", Policy("can edit repo { omit }"),
       "trelkfile: grant \"can\": `omit` needs at least one body member (e.g. `omit archived`)"},
      {"omit of an empty member", Policy("can edit repo { omit \"\" }"),
       "trelkfile: grant \"can\": `omit` names an empty body member"},
      {"omit of a member the fixed body sends", Policy("can close issue { body state=closed; omit state }"),
       "trelkfile: grant \"can\": \"state\" is both in `body` and in `omit`; keep one (fail-closed)"},
      // restrict
      {"restrict without glob", Policy("restrict owner matches"), kRestrictForm},
      {"restrict without matches", Policy("restrict owner prefix*"), kRestrictForm},
      {"restrict with wrong keyword", Policy("restrict owner like a* b*"), kRestrictForm},
      {"restrict alone", Policy("restrict"), kRestrictForm},
      // doc-link
      {"doc-link with a block", Policy("doc-link \"a.md\" { text x }"),
       "trelkfile: `doc-link` takes positional args, not a block (fail-closed)"},
      {"doc-link without target", Policy("doc-link"),
       "trelkfile: `doc-link` needs a target, e.g. `doc-link \"ostrel-kdl.md\" \"ostrel-kdl.md\"`"},
      {"doc-link with empty target", Policy("doc-link \"\" text"),
       "trelkfile: `doc-link` needs a target, e.g. `doc-link \"ostrel-kdl.md\" \"ostrel-kdl.md\"`"},
      {"doc-link with four arguments", Policy("doc-link a b c d"),
       "trelkfile: `doc-link` takes at most href, text, and description (fail-closed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// The remaining fields keep their defaults, so a case sets just what its line should fill. As the
// whole record is compared later, a parser that fills an extra field fails the case.
Grant MakeGrant(std::string modal, std::string verb, std::string resource) {
  Grant g;
  g.Modal = std::move(modal);
  g.Verb = std::move(verb);
  g.Resource = std::move(resource);
  // Wildcard follows from the resource instead of being passed in, so an expected record cannot
  // disagree with itself. Only the exact text `*` counts.
  g.Wildcard = g.Resource == "*";
  return g;
}

// `body` is placed in a Policy document and may hold several lines, such as a deny that an
// override needs.
struct GrantCase {
  const char* name;
  std::string body;
  Grant want;  // the last grant of the document
};

// The cases are built in a function because many records need fields set after MakeGrant. Each
// block has its own `g`, so values from one case cannot leak into the next.
std::vector<GrantCase> GrantCases() {
  std::vector<GrantCase> cases;
  cases.push_back({"plain can", "can get repo", MakeGrant("can", "get", "repo")});
  cases.push_back({"cannot keeps its word", "cannot delete repo", MakeGrant("cannot", "delete", "repo")});
  cases.push_back({"wildcard deny", "never delete *", MakeGrant("never", "delete", "*")});
  {
    Grant g = MakeGrant("can", "list", "issue");
    // Qualifiers are the arguments left after verb and resource. A number among them turns into
    // its kind-and-value text.
    g.Qualifiers = {"all", "<kdl.Int 2>"};
    cases.push_back({"qualifiers", "can list issue all 2", g});
  }
  {
    Grant g = MakeGrant("can", "list", "issue");
    // Props holds text for each value, so 5 is stored as `<kdl.Int 5>`. The map sorts by key, so
    // the order of properties on the line has no effect on the comparison.
    g.Props = std::map<std::string, std::string>{{"limit", "<kdl.Int 5>"}, {"state", "open"}};
    cases.push_back({"properties as value text", "can list issue limit=5 state=open", g});
  }
  {
    Grant g = MakeGrant("can", "close", "issue");
    // A bare word and a quoted string give the same string value, which is why both spellings
    // share one expected record.
    g.FixedBody = std::map<std::string, kdl::Value>{{"state", kdl::Value::String("closed")}};
    cases.push_back({"body with a bare word", "can close issue { body state=closed }", g});
    cases.push_back({"body with a quoted string", "can close issue { body state=\"closed\" }", g});
  }
  {
    Grant g = MakeGrant("can", "edit", "issue");
    // Unlike Props, the fixed body keeps typed values: `count=5` must equal the integer 5, and the
    // text `<kdl.Int 5>` would not match.
    g.FixedBody = std::map<std::string, kdl::Value>{{"count", kdl::Value::Int(5)},
                                                    {"draft", kdl::Value::Bool(true)},
                                                    {"ratio", kdl::Value::Float(1.5)},
                                                    {"x", kdl::Value::Null()}};
    cases.push_back(
        {"body values keep their KDL type", "can edit issue { body count=5 draft=#true ratio=1.5 x=#null }", g});
  }
  {
    Grant g = MakeGrant("can", "close", "issue");
    // The second `body` replaces the map instead of merging into it, so `a` disappears and only
    // `b` remains.
    g.FixedBody = std::map<std::string, kdl::Value>{{"b", kdl::Value::Int(2)}};
    cases.push_back({"a second body replaces the first", "can close issue { body a=1\n body b=2 }", g});
  }
  {
    Grant g = MakeGrant("can", "edit", "repo");
    // Here lines do add up. `archived private` followed by `template archived` names four members
    // but leaves three, as the repeated `archived` is not stored again.
    g.Omit = {"archived", "private", "template"};
    cases.push_back({"omit members add up, each once",
                     "can edit repo { omit archived private\n omit template archived }", g});
  }
  {
    Grant g = MakeGrant("never", "delete", "repo");
    g.Message = "use the web UI";
    g.Op = "repoDelete";
    // `describe` is given twice and the last one is kept, the same rule as for a repeated `body`.
    g.Describe = "second";
    cases.push_back(
        {"deny children are stored",
         "never delete repo { op repoDelete\n message \"use the web UI\"\n describe first\n describe second }", g});
  }
  {
    Grant g = MakeGrant("can", "get", "repo");
    // A message is stored on a `can` as well; the parser does not tie it to a deny.
    g.Message = "odd but stored";
    cases.push_back({"a can may carry a message", "can get repo { message \"odd but stored\" }", g});
  }
  {
    Grant g = MakeGrant("can", "delete", "repo");
    // The escalation is recorded in this flag, not in the modal, which stays `can`. Code that
    // looks at Modal alone cannot tell an override from a plain grant.
    g.Override = true;
    g.Qualifiers = {"mine"};
    g.Props = std::map<std::string, std::string>{{"why", "cleanup"}};
    g.Describe = "escalated";
    // The leading `never` is needed, since an override that lifts nothing makes the whole document
    // fail to parse.
    cases.push_back(
        {"override line", "never delete repo\noverride can delete repo mine why=cleanup { describe escalated }", g});
  }
  return cases;
}

TEST(GrantTest, FillsTheGrantRecord) {
  for (const auto& c : GrantCases()) {
    SCOPED_TRACE(c.name);
    auto doc = Parse(Policy(c.body));
    // A document that does not parse ends the test here, so the cases after it are not reached.
    ASSERT_TRUE(doc) << doc.error().Text();
    ASSERT_FALSE(doc->Grants.empty());
    // back() on an empty vector is undefined, hence the assertion before it. Taking the last grant
    // skips any deny written only to make the override valid.
    const Grant& got = doc->Grants.back();
    EXPECT_EQ(got.Modal, c.want.Modal);
    EXPECT_EQ(got.Verb, c.want.Verb);
    EXPECT_EQ(got.Resource, c.want.Resource);
    EXPECT_EQ(got.Qualifiers, c.want.Qualifiers);
    EXPECT_EQ(got.Props, c.want.Props);
    EXPECT_EQ(got.Wildcard, c.want.Wildcard);
    EXPECT_EQ(got.Override, c.want.Override);
    // The separate checks above show which field is wrong. This one covers the fields they leave
    // out, so if it fails alone the fault lies among those named in the message.
    EXPECT_TRUE(got == c.want) << "other fields differ (Op, FixedBody, Message, Describe, Omit)";
  }
}

// Denies and overrides are neither grouped nor resolved against each other while parsing, so
// whoever evaluates the grants sees them as written.
TEST(GrantTest, GrantsKeepDocumentOrder) {
  auto doc = Parse(Policy("can get repo\nnever delete *\ncannot put repo\nnever get repo\noverride can get repo"));
  ASSERT_TRUE(doc) << doc.error().Text();
  std::vector<std::string> got;
  // Modal is `can` for an override too, so the first and last entries read the same although only
  // the last has the Override flag set.
  for (const auto& g : doc->Grants) got.push_back(g.Modal + " " + g.Verb + " " + g.Resource);
  EXPECT_EQ(got, (std::vector<std::string>{"can get repo", "never delete *", "cannot put repo", "never get repo",
                                           "can get repo"}));
}

// Two lines for `owner` stay two restrictions and their globs are not merged. A block and a
// property on a restrict line are accepted without being stored, so `note=1` leaves no trace in
// the result.
TEST(RestrictTest, KeepsEveryLineAndItsGlobs) {
  auto doc =
      Parse(Policy("restrict owner matches a* b*\nrestrict owner matches \"ostrel-*\" { ignored }\n"
                   "restrict repo matches x note=1"));
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Restrict,
            (std::vector<Restriction>{{"owner", {"a*", "b*"}}, {"owner", {"ostrel-*"}}, {"repo", {"x"}}}));
}

// The text falls back to the target when it is absent or empty, so `"api.md" "" "the API"` gives
// `api.md` as text and still keeps the description. A missing description stays empty. Properties
// are dropped, and an empty `{ }` is tolerated where a block with content is refused.
TEST(DocLinkTest, FillsTextAndDescription) {
  auto doc =
      Parse(Policy("doc-link \"guide.md\"\n"
                   "doc-link \"api.md\" \"\" \"the API\"\n"
                   "doc-link \"a.md\" \"A guide\" kind=x\n"
                   "doc-link \"b.md\" \"B\" \"about B\" { }"));
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->DocLinks, (std::vector<DocLink>{{"guide.md", "guide.md", ""},
                                                 {"api.md", "api.md", "the API"},
                                                 {"a.md", "A guide", ""},
                                                 {"b.md", "B", "about B"}}));
}

}  // namespace
}  // namespace ostrel::policy
