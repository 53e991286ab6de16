/*
 * Tests how the grants of a policy turn into commands, denials and help words, and which flag
 * names a command may not use. Grants are keyed by verb and resource; conflicts are settled first,
 * then the survivors are mounted and the refused ones become denial entries with a message. The
 * flag check works on a finished descriptor and looks at its lists together. Policies are built in
 * memory, so no parser is involved.
 */
#include "engine/descriptor.h"

#include <gtest/gtest.h>

namespace ostrel::engine {
namespace {

policy::Grant grant(std::string modal, std::string verb, std::string resource, bool override = false) {
  policy::Grant g;
  g.Modal = std::move(modal);
  g.Verb = std::move(verb);
  g.Resource = std::move(resource);
  g.Override = override;
  return g;
}

// A grant that came from a wildcard prints "*" in quotes instead of its resource, here "issue",
// and qualifiers follow at the end.
TEST(FormatGrant, WordsInOrderWithStarForWildcards) {
  auto plain = grant("can", "get", "repo");
  EXPECT_EQ(formatGrant(plain), "can get repo");
  auto over = grant("can", "delete", "repo", true);
  EXPECT_EQ(formatGrant(over), "override can delete repo");
  auto wild = grant("can", "get", "issue");
  wild.Wildcard = true;
  wild.Qualifiers = {"on", "weekdays"};
  EXPECT_EQ(formatGrant(wild), "can get \"*\" on weekdays");
}

// Fork has a plain can and a never, so the denial wins. Delete has a never and an override can, so
// it is granted and gets no denial entry. Create org is denied without any can to oppose it and is
// still reported. Both lists keep the order of the policy: get then delete, fork then create.
TEST(EffectiveGrants, DenialBeatsCanAndOverrideBeatsDenial) {
  policy::Trelkfile f;
  f.Group = {"tool", "ops", "forge"};
  f.Grants = {grant("can", "fork", "repo"), grant("never", "fork", "repo"), grant("can", "get", "repo"),
              grant("never", "delete", "repo"), grant("can", "delete", "repo", true), grant("cannot", "create", "org")};
  auto granted = grantedGrants(f);
  EXPECT_FALSE(granted.contains({"fork", "repo"}));
  EXPECT_TRUE(granted.contains({"get", "repo"}));
  EXPECT_TRUE(granted.contains({"delete", "repo"}));
  auto mounted = MountedGrants(f);
  ASSERT_EQ(mounted.size(), 2u);
  EXPECT_EQ(mounted[0]->Verb, "get");
  EXPECT_EQ(mounted[1]->Verb, "delete");

  auto denied = denyDescriptors(f);
  ASSERT_EQ(denied.size(), 2u);
  EXPECT_EQ(denied[0].VerbName, "tool.ops.forge.repo.fork");
  EXPECT_EQ(denied[0].Message, "denied by policy: this guardrail forbids `fork repo`");
  EXPECT_EQ(denied[1].Leaf, "create");
  EXPECT_EQ(denied[1].Group, "org");
}

// The lookup by key keeps the last grant, but the mounted list does not merge duplicates and still
// returns both.
TEST(EffectiveGrants, LaterGrantOfAKeyWins) {
  policy::Trelkfile f;
  auto first = grant("can", "get", "repo");
  first.Describe = "first";
  auto second = grant("can", "get", "repo");
  second.Describe = "second";
  f.Grants = {first, second};
  EXPECT_EQ(grantedGrants(f).at({"get", "repo"}).Describe, "second");
  EXPECT_EQ(MountedGrants(f).size(), 2u);
}

// A reserved name fails on its own, with no second flag needed. Two inputs of the same name fail
// even when one is a query flag and the other a body flag, because they would share one command
// line.
TEST(FlagCollisions, ReservedNamesAndDuplicatesAcrossLists) {
  opDescriptor d;
  d.VerbName = "t.x.get";
  d.QueryFlags = {{"output", "string", "", false, ""}};
  EXPECT_EQ(checkFlagCollisions(d).error().Text(),
            "specverb: t.x.get: spec input \"output\" collides with a reserved engine flag (fail-closed)");
  d.QueryFlags = {{"title", "string", "", false, ""}};
  d.BodyFlags = {{"title", "string", "", true, ""}};
  EXPECT_EQ(checkFlagCollisions(d).error().Text(), "specverb: t.x.get: two spec inputs both name \"title\" (fail-closed)");
  d.BodyFlags = {{"Title", "string", "", true, ""}};
  EXPECT_TRUE(checkFlagCollisions(d).has_value());  // names compare case-sensitively
}

TEST(ArgsUsage, AngleBracketedNames) {
  EXPECT_EQ(argsUsage({}), "");
  EXPECT_EQ(argsUsage({"index"}), "<index>");
  EXPECT_EQ(argsUsage({"owner", "repo", "index"}), "<owner> <repo> <index>");
}

// The verb decides, not the HTTP method: "remove" also sends DELETE by convention, yet is not
// marked destructive.
TEST(Destructive, OnlyTheDeleteVerb) {
  EXPECT_TRUE(IsDestructiveVerb("delete"));
  EXPECT_FALSE(IsDestructiveVerb("remove"));
}

}  // namespace
}  // namespace ostrel::engine
