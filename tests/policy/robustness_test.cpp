// Damaged policy files: every prefix of a full document, and the document with
// each line removed, must give a document or an error, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "policy/parse.h"

namespace ostrel::policy {
namespace {

// A policy that uses every node kind of the grammar.
std::string FullPolicy() {
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/tests/policy/testdata/full.kdl", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RobustnessTest, TheFullDocumentParses) {
  auto doc = Parse(FullPolicy());
  ASSERT_TRUE(doc) << doc.error().Text();
  EXPECT_EQ(doc->Grants.size(), 5u);
  EXPECT_EQ(doc->Actions.size(), 3u);
}

TEST(RobustnessTest, EveryPrefixGivesADocumentOrAnError) {
  std::string text = FullPolicy();
  ASSERT_FALSE(text.empty());
  std::string_view full(text);
  for (size_t n = 0; n < full.size(); ++n) {
    auto doc = Parse(full.substr(0, n));
    if (!doc) {
      EXPECT_FALSE(doc.error().Text().empty()) << "prefix of " << n << " bytes";
    }
  }
}

TEST(RobustnessTest, EveryLineRemovedGivesADocumentOrAnError) {
  std::vector<std::string> lines;
  std::istringstream in(FullPolicy());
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
