// Damaged policy files: every prefix of a full document, and the document with
// each line removed, must give a document or an error, never a crash.
#include <gtest/gtest.h>

#include <sstream>

#include "policy/parse.h"

namespace ostrel::policy {
namespace {

const char* const kFullPolicy = R"(// every node kind the grammar knows
wrap ostrel ops forgejo {
  spec "forgejo.json"
  base-url { value { ssm "/ostrel/forgejo/url"; env FORGEJO_URL } }
  auth header-token {
    header Authorization
    prefix "token "
    value env FORGEJO_TOKEN
  }
  can get repo
  can list issue all limit=5
  can close issue { body state=closed count=2 draft=#false; describe "Close it" }
  never delete * { message "deletes go through the web UI" }
  override can delete branch { op repoDeleteBranch }
  restrict owner matches "ostrel-*" "infra"
  doc-link "guide.md" "Guide" "how to"
  action move-issue {
    describe "Move an issue"
    fail-when "moved == null"
    input owner { positional; required; help "owner" }
    input title { flag; default "src.title" }
    call view issue { args $owner $repo; as src }
    call create issue {
      args { owner $owner; title $src.title }
      as moved
      compensate delete issue { args $owner $moved.number }
    }
    canary get health { every "5s"; window "1m"; degraded-when "x"; as s }
  }
  action wait { poll get task { args { id $id }; until "done"; every "1s"; timeout "1m"; as t } }
  action view issue {
    collect list issues { args { state open }; page-param page; limit-param limit; default-limit 50; as all }
  }
}
)";

TEST(RobustnessTest, TheFullDocumentParses) {
  auto doc = Parse(kFullPolicy);
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Grants.size(), 5u);
  EXPECT_EQ(doc->Actions.size(), 3u);
}

TEST(RobustnessTest, EveryPrefixGivesADocumentOrAnError) {
  std::string_view full(kFullPolicy);
  for (size_t n = 0; n < full.size(); ++n) {
    auto doc = Parse(full.substr(0, n));
    if (!doc) {
      EXPECT_FALSE(doc.error().Text().empty()) << "prefix of " << n << " bytes";
    }
  }
}

TEST(RobustnessTest, EveryLineRemovedGivesADocumentOrAnError) {
  std::vector<std::string> lines;
  std::istringstream in(kFullPolicy);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t skip = 0; skip < lines.size(); ++skip) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
      if (i != skip) text += lines[i] + "\n";
    auto doc = Parse(text);
    if (!doc) {
      EXPECT_FALSE(doc.error().Text().empty()) << "without line " << skip + 1;
    }
  }
}

}  // namespace
}  // namespace ostrel::policy
