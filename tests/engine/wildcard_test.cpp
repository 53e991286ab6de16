// Wildcard grants: enumerating resources and expanding the policy's grants.
#include <gtest/gtest.h>

#include "engine/wildcard.h"
#include "openapi/testing.h"

namespace ostrel::engine {
namespace {

using openapi::testing::Forge;
using openapi::testing::SpecWithOps;
using V = std::vector<std::string>;

policy::Grant G(std::string modal, std::string verb, std::string resource) {
  policy::Grant g;
  g.Modal = std::move(modal);
  g.Verb = std::move(verb);
  g.Resource = std::move(resource);
  g.Wildcard = g.Resource == "*";
  return g;
}

std::vector<std::string> Lines(const policy::Trelkfile& file) {
  std::vector<std::string> out;
  for (const auto& g : file.Grants) out.push_back(g.Modal + " " + g.Verb + " " + g.Resource);
  return out;
}

TEST(WildcardResources, ForgeExpansions) {
  EXPECT_EQ(wildcardResources(Forge(), "get").value(), (V{"issue", "label", "milestone", "org", "release", "repo"}));
  EXPECT_EQ(wildcardResources(Forge(), "list").value(),
            (V{"branche", "comment", "commit", "issue", "label", "member", "milestone", "org", "release", "tag", "task"}));
  EXPECT_EQ(wildcardResources(Forge(), "edit").value(), (V{"issue", "label", "milestone", "org", "release", "repo"}));
  policy::Grant editOrg = G("can", "edit", "org");
  EXPECT_EQ(resolveOp(Forge(), editOrg).value(), "orgEditLabel");
  policy::Grant getLabel = G("can", "get", "label");
  EXPECT_EQ(resolveOp(Forge(), getLabel).value(), "orgGetLabel");
}

TEST(WildcardResources, VerbsWithoutConventionCannotEnumerate) {
  for (const char* verb : {"search", "comment", "Get"}) {
    auto got = wildcardResources(Forge(), verb);
    ASSERT_FALSE(got) << verb;
    EXPECT_EQ(got.error().Text(),
              std::string("specverb: wildcard grant: verb \"") + verb +
                  "\" has no built-in convention, so `*` cannot enumerate its resources; use a built-in verb (add, "
                  "archive, close, create, delete, edit, get, list, remove, reopen, set, unarchive, view) or name "
                  "the resource");
  }
}

TEST(WildcardResources, NothingExposesTheVerb) {
  // The forge description offers every built-in verb somewhere (archive
  // reaches repoEdit), so this needs a description of its own.
  EXPECT_EQ(wildcardResources(Forge(), "archive").value(), (V{"issue", "label", "milestone", "release", "repo"}));
  auto s = SpecWithOps({{"/things", "get", "listThings"}, {"/things/{id}", "delete", ""}});
  auto got = wildcardResources(s, "delete");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "specverb: wildcard grant: no resource in the spec exposes verb \"delete\"");
}

TEST(ResourceNameFromPath, SingularOfTheResourceSegment) {
  EXPECT_EQ(resourceNameFromPath("/orgs/{org}/labels/{id}", resolveShape::shapeItem), "label");
  EXPECT_EQ(resourceNameFromPath("/repos/{owner}/{repo}/branches", resolveShape::shapeCollection), "branche");
  EXPECT_FALSE(resourceNameFromPath("/repos/{owner}/{repo}/branches", resolveShape::shapeItem));
}

TEST(ExpandWildcards, NoWildcardLeavesThePolicyAlone) {
  policy::Trelkfile file;
  file.Grants = {G("can", "get", "repo")};
  file.Grants[0].Op = "pinned";
  auto got = expandWildcards(Forge(), file);
  ASSERT_TRUE(got);
  EXPECT_EQ(Lines(*got), V{"can get repo"});
  EXPECT_EQ(got->Grants[0].Op, "pinned");
}

TEST(ExpandWildcards, InPlaceSkippingExplicitPlacementsOfTheSamePolarity) {
  policy::Trelkfile file;
  file.Spec = "forgejo.swagger.v1.json";
  file.Grants = {G("never", "delete", "repo"), G("can", "get", "org"), G("can", "get", "*"),
                 G("can", "delete", "*"), G("can", "list", "issue-label")};
  file.Grants[1].Op = "orgGet";
  file.Grants[1].Describe = "explicit";
  file.Grants[2].Describe = "from the wildcard";
  auto got = expandWildcards(Forge(), file);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(Lines(*got), (V{"never delete repo", "can get org", "can get issue", "can get label", "can get milestone",
                            "can get release", "can get repo", "can delete label", "can list issue-label"}));
  EXPECT_EQ(got->Grants[1].Describe, "explicit");
  EXPECT_EQ(got->Grants[2].Describe, "from the wildcard");
  EXPECT_TRUE(got->Grants[2].Wildcard);
  EXPECT_EQ(got->Spec, file.Spec);
  EXPECT_EQ(Lines(file).size(), 5u);  // the parsed policy is untouched
}

TEST(ExpandWildcards, OppositePolaritiesBothExpand) {
  auto s = SpecWithOps({{"/things/{id}", "get", "getThing"}, {"/users/{id}", "get", "getUser"}});
  policy::Trelkfile file;
  file.Grants = {G("can", "get", "*"), G("never", "get", "*"), G("can", "get", "*"), G("never", "get", "user")};
  auto got = expandWildcards(s, file);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(Lines(*got), (V{"can get thing", "can get user", "never get thing", "never get user"}));
}

TEST(ExpandWildcards, FirstEnumerationErrorAborts) {
  policy::Trelkfile file;
  file.Grants = {G("can", "get", "*"), G("can", "comment", "*")};
  auto got = expandWildcards(Forge(), file);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("specverb: wildcard grant: verb \"comment\"")) << got.error().Text();
}

}  // namespace
}  // namespace ostrel::engine
