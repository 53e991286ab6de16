// Classifying a (verb, resource) pair into what the path must look like.
#include <gtest/gtest.h>

#include "engine/resolve.h"

namespace ostrel::engine {
namespace {

using enum resolveShape;
using V = std::vector<std::string>;

// The plan lists the accepted methods, the path shape, the singular target resource, the ancestors
// in path order, and a flag that is true only in the two search rows.
struct ClassifyCase {
  const char* verb;
  const char* resource;
  resolvePlan want;
};

// Shows how names split. In "list-labels org-teams" the noun in the verb becomes the target
// "label", and the resource words become the ancestors "org", "team". In "create-on-org repo" the
// part after "on" is an ancestor placed before those of the resource. A verb with no row of its
// own, such as "comment" or the miscased "Get", falls through to POST on a collection named after
// the verb, in lower case, below the resource.
TEST(Classify, FirstMatchingRowDecides) {
  const ClassifyCase cases[] = {
      {"search", "issue", {{"GET"}, shapeItem, "issue", {}, true}},
      {"search", "org-repos", {{"GET"}, shapeItem, "repo", {"org"}, true}},
      {"list-labels", "issue", {{"GET"}, shapeCollection, "label", {"issue"}, false}},
      {"list-labels", "org-teams", {{"GET"}, shapeCollection, "label", {"org", "team"}, false}},
      {"create-on-org", "repo", {{"POST"}, shapeCollection, "repo", {"org"}, false}},
      {"create-on-orgs", "team-repo", {{"POST"}, shapeCollection, "repo", {"org", "team"}, false}},
      {"get", "repo", {{"GET"}, shapeItem, "repo", {}, false}},
      {"list", "issue-label", {{"GET"}, shapeCollection, "label", {"issue"}, false}},
      {"edit", "org-label", {{"PATCH", "PUT"}, shapeItem, "label", {"org"}, false}},
      {"set", "issue-labels", {{"PUT"}, shapeCollection, "label", {"issue"}, false}},
      {"remove", "issue-label", {{"DELETE"}, shapeItem, "label", {"issue"}, false}},
      {"comment", "issue", {{"POST"}, shapeCollection, "comment", {"issue"}, false}},
      {"upload-asset", "release", {{"POST"}, shapeCollection, "asset", {"release"}, false}},
      {"Get", "Repos", {{"POST"}, shapeCollection, "get", {"repo"}, false}},  // verbs match case-sensitively
      {"list", "tasks", {{"GET"}, shapeCollection, "task", {}, false}},
      {"create", "query-range", {{"POST"}, shapeCollection, "range", {"query"}, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(c.verb, c.resource), c.want) << c.verb << " " << c.resource;
  }
}

// Verbs that change an existing item accept PATCH or PUT, while "set" takes only PUT and works on
// a collection.
TEST(Conventions, TheThirteenVerbs) {
  EXPECT_EQ(knownConventionVerbs(),
            "add, archive, close, create, delete, edit, get, list, remove, reopen, set, unarchive, view");
  const std::pair<const char*, verbConvention> rows[] = {
      {"get", {{"GET"}, shapeItem}},          {"view", {{"GET"}, shapeItem}},
      {"list", {{"GET"}, shapeCollection}},   {"create", {{"POST"}, shapeCollection}},
      {"edit", {{"PATCH", "PUT"}, shapeItem}}, {"delete", {{"DELETE"}, shapeItem}},
      {"close", {{"PATCH", "PUT"}, shapeItem}}, {"reopen", {{"PATCH", "PUT"}, shapeItem}},
      {"archive", {{"PATCH", "PUT"}, shapeItem}}, {"unarchive", {{"PATCH", "PUT"}, shapeItem}},
      {"add", {{"POST"}, shapeCollection}},   {"set", {{"PUT"}, shapeCollection}},
      {"remove", {{"DELETE"}, shapeItem}},
  };
  for (const auto& [verb, want] : rows) {
    const verbConvention* got = FindConvention(verb);
    // Ends the test at the first verb not found, since the lines below dereference the result.
    ASSERT_NE(got, nullptr) << verb;
    EXPECT_EQ(got->methods, want.methods) << verb;
    EXPECT_EQ(got->shape, want.shape) << verb;
  }
  // classify handles these two by other rules, so they must stay out of the convention table.
  EXPECT_EQ(FindConvention("search"), nullptr);
  EXPECT_EQ(FindConvention("comment"), nullptr);
}

// An item path has to end in a parameter, and its segment is the last literal before the trailing
// parameters: /repos/{owner}/{repo} steps back over two of them to "repos". A collection path has
// to end in a literal. The index counts from 0 and includes parameters, so "labels" in
// /orgs/{org}/labels/{id} is 2. A path without a fitting literal gives no result.
TEST(ResourceSegment, ByShape) {
  auto item = resourceSegment("/orgs/{org}/labels/{id}", shapeItem);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->segment, "labels");
  EXPECT_EQ(item->index, 2u);
  auto nested = resourceSegment("/repos/{owner}/{repo}", shapeItem);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->segment, "repos");
  EXPECT_EQ(nested->index, 0u);
  EXPECT_FALSE(resourceSegment("/{a}/{b}", shapeItem));
  EXPECT_FALSE(resourceSegment("/repos/search", shapeItem));
  EXPECT_FALSE(resourceSegment("/", shapeItem));
  EXPECT_FALSE(resourceSegment("/repos/{owner}/{repo}", shapeCollection));
  auto collection = resourceSegment("/repos/{owner}/{repo}/issues", shapeCollection);
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->segment, "issues");
  EXPECT_EQ(collection->index, 3u);
  EXPECT_FALSE(resourceSegment("", shapeCollection));
}

// Each ancestor is searched for after the segment the previous one matched. For repo, issue that
// finds "repos" at 0 and "issues" at 3, skipping the parameters between; the reverse order finds
// nothing after "issues". A segment is used up by its match, so issue, issue fails with a single
// "issues". Plurals and letter case are ignored, and an empty list matches.
TEST(AncestorsMatch, InOrderNotAdjacent) {
  const V segments = {"repos", "{owner}", "{repo}", "issues", "{index}"};
  EXPECT_TRUE(ancestorsMatch(segments, {}));
  EXPECT_TRUE(ancestorsMatch(segments, {"issue"}));
  EXPECT_TRUE(ancestorsMatch(segments, {"repo", "issue"}));
  EXPECT_FALSE(ancestorsMatch(segments, {"issue", "repo"}));
  EXPECT_FALSE(ancestorsMatch(segments, {"owner"}));  // parameters never match
  EXPECT_FALSE(ancestorsMatch(segments, {"issue", "issue"}));
  EXPECT_TRUE(ancestorsMatch({"ISSUES"}, {"issue"}));
  EXPECT_FALSE(ancestorsMatch({}, {"org"}));
}

}  // namespace
}  // namespace ostrel::engine
