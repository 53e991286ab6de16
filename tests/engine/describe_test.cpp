/*
 * Checks the text and JSON that describe a mounted command surface to its users. Descriptors built
 * by hand go through paramsOf to become parameter rows, which feed both the help of a single
 * command and the surface as a whole. Whole surfaces are then rendered as prose, compared with a
 * stored Markdown file, and as JSON. Nothing is parsed or sent, so the expected strings depend
 * only on the values set here.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/file.h"
#include "engine/surface.h"
#include "json/encode.h"

namespace ostrel::engine {
namespace {

// Two path parameters and nine body flags, in an order the tests below rely on by index. Only
// title is required among the body flags, and only labels has a description, so both forms of a
// help line occur.
opDescriptor issueCreate() {
  opDescriptor d;
  d.VerbName = "tool.ops.forge.issue.create";
  d.Group = "issue";
  d.Leaf = "create";
  d.Method = "POST";
  d.Path = "/repos/{owner}/{repo}/issues";
  d.PathParams = {"owner", "repo"};
  d.BodyFlags = {
      {"assignee", "string", "", false, ""},
      {"assignees", "array", "string", false, ""},
      {"body", "string", "", false, ""},
      {"closed", "boolean", "", false, ""},
      {"due_date", "string", "", false, ""},
      {"labels", "array", "integer", false, "list of label ids"},
      {"milestone", "integer", "", false, ""},
      {"ref", "string", "", false, ""},
      {"title", "string", "", true, ""},
  };
  d.Grant = "can create issue";
  return d;
}

// The longest label is "--assignees (body, []string)" with 28 characters, and two spaces follow
// it, so the second column starts at offset 30. "<owner> (path, string)" has 22 characters and
// gets 8 spaces. Path parameters come before body flags, which puts labels at index 7. A line
// without a description ends right after required or optional, with no trailing spaces.
TEST(ParamHelpLines, AlignToTheLongestLabel) {
  auto lines = paramHelpLines(paramsOf(issueCreate()));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "<owner> (path, string)        required");
  EXPECT_EQ(lines[3], "--assignees (body, []string)  optional");
  EXPECT_EQ(lines[7], "--labels (body, []integer)    optional  list of label ids");
  EXPECT_EQ(lines[10], "--title (body, string)        required");
}

TEST(LeafDescription, FullHelpText) {
  auto d = issueCreate();
  d.Describe = "Opens an issue.";
  std::string text = leafDescription(d);
  // Cuts the text just before the parameter list, whose layout the test above covers, and compares
  // what comes first exactly.
  EXPECT_EQ(text.substr(0, text.find("\nParameters:")),
            "POST /repos/{owner}/{repo}/issues\n\nAuthorized by: can create issue\nOpens an issue.\n");
  // This line depends on the command having body flags; the fixed-body case below has none and
  // gets a different sentence.
  EXPECT_NE(text.find("\n--body-file <path> supplies the full JSON body instead of the body flags.\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\nUse --dry-run to print the resolved request without firing it."));
}

// With no parameters the Parameters section is gone altogether, and an empty Describe leaves no
// line behind. The fixed body is printed with a space after the colon, unlike the compact JSON of
// the surface.
TEST(LeafDescription, NoParametersDestructiveAndFixedBody) {
  opDescriptor d;
  d.Method = "DELETE";
  d.Path = "/x";
  d.Destructive = true;
  d.Grant = "can delete x";
  d.FixedBody = json::Object();
  d.FixedBody->Set("state", "closed");
  EXPECT_EQ(leafDescription(d),
            "DELETE /x (destructive)\n\nAuthorized by: can delete x\n\n"
            "Always sends the fixed body {\"state\": \"closed\"}; takes no body flags.\n\n"
            "Use --dry-run to print the resolved request without firing it.");
}

// A surface with every section but actions: verbs with and without
// parameters, a fixed body, restrictions, denials and links. Actions are
// rendered from mounted policies (tests/e2e/fixtures/flow.describe.md and the
// forge surface in tests/app/surfaces_test.cpp).
Surface fullSurface() {
  Surface s;
  s.Group = {"tool", "ops", "forge"};
  s.BaseURL = "(resolved from ssm /forge/url | env FORGE_URL)";
  s.Auth = {"header-token", "Authorization", "env FORGE_TOKEN"};

  auto create = issueCreate();
  create.Describe = "POST /repos/{owner}/{repo}/issues";
  // The members are filled by position, so the order here has to follow the declaration of the
  // verb type. The last one is the fixed body, nullopt when there is none.
  s.Verbs.push_back({create.VerbName, create.Group, create.Leaf, create.Method, create.Path, false, create.Grant,
                     create.Describe, paramsOf(create), std::nullopt});
  json::Object closed;
  closed.Set("state", "closed");
  s.Verbs.push_back({"tool.ops.forge.issue.close", "issue", "close", "PATCH", "/repos/{owner}/{repo}/issues/{index}",
                     false, "can close issue", "", {{"owner", "path", "string", true, ""},
                                                    {"repo", "path", "string", true, ""},
                                                    {"index", "path", "string", true, ""}},
                     closed});
  s.Verbs.push_back({"tool.ops.forge.version.get", "version", "get", "GET", "/version", false, "can get version", "",
                     {}, std::nullopt});
  // The one destructive verb, and the one whose grant is an override, so both markings get into
  // the expected text.
  s.Verbs.push_back({"tool.ops.forge.repo.delete", "repo", "delete", "DELETE", "/repos/{owner}/{repo}", true,
                     "override can delete repo", "", {{"owner", "path", "string", true, ""},
                                                       {"repo", "path", "string", true, ""}},
                     std::nullopt});

  s.Restrict = {{"owner", {"ostrel-*", "infra"}}};
  s.Denied = {{"tool.ops.forge.org.create", "org", "create", "denied by policy: this guardrail forbids `create org`"}};
  // One link with a description and one without, to cover both ways a link is written.
  s.DocLinks = {{"https://example.test/runbook", "Runbook", "how we operate"}, {"https://example.test/faq", "FAQ", ""}};
  return s;
}

TEST(RenderProse, MatchesTheReviewedReference) {
  const std::string expectedPath = OSTREL_SOURCE_DIR "/tests/engine/testdata/describe_full.md";
  std::string got = renderProse(fullSurface());
  // With the variable set, the file is rewritten first and the comparison then reads back what was
  // just written. The stream is a temporary, closed at the end of this statement, so the content
  // is on file before ReadFile runs. Binary mode keeps line endings unchanged.
  if (std::getenv("OSTREL_UPDATE_GOLDEN")) std::ofstream(expectedPath, std::ios::binary) << got;
  // A file that can't be read counts as empty, which fails against the rendered text instead of
  // throwing.
  EXPECT_EQ(got, ReadFile(expectedPath).value_or(""));
}

// The same surface is rendered three times with only Auth replaced. An empty scheme gives the
// sentence about no authentication, a header scheme names its header and one token, and
// query-param has no header and speaks of several secrets in the plural.
TEST(RenderProse, AuthSentencesAndBareSurface) {
  Surface s;
  s.Group = {"t"};
  s.BaseURL = "https://h";
  EXPECT_EQ(renderProse(s),
            "# t\n\nSpec-driven CLI. Every verb issues an HTTP request against the API base https://h.\n\n"
            "No authentication is configured.\n");
  s.Auth = {"bearer", "Authorization", "env TOKEN"};
  EXPECT_NE(renderProse(s).find("Authenticates with the \"Authorization\" header (scheme bearer), reading the token "
                                "from env TOKEN. The token value is never shown.\n"),
            std::string::npos);
  s.Auth = {"query-param", "", "api_key=env K, sig=file /s"};
  EXPECT_NE(renderProse(s).find("Authenticates with query parameters (scheme query-param), reading each secret from "
                                "api_key=env K, sig=file /s. The secret values are never shown.\n"),
            std::string::npos);
  EXPECT_EQ(renderProse(s).find("Condition language"), std::string::npos);
}

// Auth, base_url, group and verbs appear even when empty, while empty restrictions, denials and
// links are left out. Object keys come out sorted, which is why the bare surface can be compared
// as one string.
TEST(SurfaceJson, OmitsEmptyMembers) {
  Surface s = fullSurface();
  auto text = json::Encode(SurfaceToJson(s)).value();
  EXPECT_NE(text.find("\"fixed_body\":{\"state\":\"closed\"}"), std::string::npos);
  EXPECT_NE(text.find("\"doc_links\":[{\"Desc\":\"how we operate\""), std::string::npos);
  Surface bare;
  bare.Group = {"t"};
  EXPECT_EQ(json::Encode(SurfaceToJson(bare)).value(),
            R"({"auth":{"header":"","scheme":"","source":""},"base_url":"","group":["t"],"verbs":[]})");
}

}  // namespace
}  // namespace ostrel::engine
