// The two embedded policy files, read from the source tree and configured the
// way the build configures them: they parse, every grant reaches the operation
// its surface is meant to reach, both mount over their real descriptions, and
// the composite actions bind only what their steps' leaves accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/file.h"
#include "cli/dispatch.h"
#include "cli/help.h"
#include "engine/descriptor.h"
#include "engine/mount.h"
#include "engine/resolve.h"
#include "engine/surface.h"
#include "engine/wildcard.h"
#include "json/encode.h"
#include "json/parse.h"
#include "openapi/spec.h"
#include "policy/parse.h"

namespace ostrel::app {
namespace {

using policy::ArgBind;
using policy::Trelkfile;

// Values unlike the build's defaults, so a hard-coded host or prefix shows.
const std::map<std::string, std::string>& BuildSettings() {
  static const std::map<std::string, std::string> settings = {
      {"OSTREL_FORGE_HOST", "forge.example.test"},
      {"OSTREL_OWNER_PREFIX", "acme-"},
      {"OSTREL_SIGNOZ_URL_PARAM", "/acme/signoz/url"},
      {"OSTREL_SIGNOZ_KEY_PARAM", "/acme/signoz/api-key"},
  };
  return settings;
}

std::string ReadSource(const std::string& relative) {
  auto text = ReadFile(std::string(OSTREL_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(text) << text.error().Text();
  return text.value_or("");
}

bool IsConfigureNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '+' || c == '-';
}

// Walks the text as configure_file(... @ONLY) does: `visit` gets every
// stretch of plain text and every @NAME@ reference (name without the @s).
template <class Text, class Ref>
void WalkConfigureRefs(const std::string& text, Text plain, Ref ref) {
  size_t from = 0;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    size_t end = at + 1;
    while (end < text.size() && IsConfigureNameChar(text[end])) ++end;
    if (end == at + 1 || end == text.size() || text[end] != '@') {
      ++at;
      continue;
    }
    plain(text.substr(from, at - from));
    ref(text.substr(at + 1, end - at - 1));
    from = at = end + 1;
  }
  plain(text.substr(from));
}

// The names of every @NAME@ reference, in order.
std::vector<std::string> ConfigureNames(const std::string& text) {
  std::vector<std::string> names;
  WalkConfigureRefs(text, [](const std::string&) {}, [&](const std::string& name) { names.push_back(name); });
  return names;
}

// What configure_file(... @ONLY) does: every @NAME@ becomes the setting's
// value, and a name the build does not define becomes empty.
std::string Configure(const std::string& text) {
  std::string out;
  WalkConfigureRefs(
      text, [&](const std::string& plain) { out += plain; },
      [&](const std::string& name) {
        auto found = BuildSettings().find(name);
        if (found != BuildSettings().end()) out += found->second;
      });
  return out;
}

struct Pair {
  std::string policyPath;
  std::string specPath;
  Trelkfile file;
  std::string specBytes;
  openapi::spec spec;
};

Pair Load(const std::string& policyPath, const std::string& specPath) {
  Pair p{policyPath, specPath, {}, ReadSource(specPath), {}};
  auto parsed = policy::Parse(Configure(ReadSource(policyPath)));
  EXPECT_TRUE(parsed) << policyPath << ": " << parsed.error().Text();
  if (parsed) p.file = std::move(*parsed);
  auto s = openapi::parseSwagger(p.specBytes);
  EXPECT_TRUE(s) << specPath << ": " << s.error().Text();
  if (s) p.spec = std::move(*s);
  return p;
}

const Pair& Forge() {
  static const Pair p = Load("src/app/surfaces/forgejo.kdl", "src/app/surfaces/forgejo.swagger.v1.json");
  return p;
}
const Pair& Signoz() {
  static const Pair p = Load("src/app/surfaces/signoz.kdl", "src/app/surfaces/signoz.openapi.json");
  return p;
}

policy::ValueChain Chain(std::string provider, std::string address) {
  return policy::ValueChain{{policy::ValueSource{std::move(provider), std::move(address)}}};
}

std::vector<policy::DocLink> AuthoringDocLinks() {
  return {
      {"../ostrel-kdl.md", "ostrel-kdl.md", "the build-time authoring layer behind this surface"},
      {"../ostrel-kdl-surface.md", "ostrel-kdl-surface.md", "the full generated verb surface, area by area"},
  };
}

// --- configuration -----------------------------------------------------------

TEST(EmbeddedPolicies, ReferOnlyToTheirBuildSettings) {
  struct Case {
    const char* path;
    std::set<std::string> want;
  };
  for (const Case& c : {Case{"src/app/surfaces/forgejo.kdl", {"OSTREL_FORGE_HOST", "OSTREL_OWNER_PREFIX"}},
                        Case{"src/app/surfaces/signoz.kdl", {"OSTREL_SIGNOZ_URL_PARAM", "OSTREL_SIGNOZ_KEY_PARAM"}}}) {
    auto names = ConfigureNames(ReadSource(c.path));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.want) << c.path;
  }
}

TEST(EmbeddedPolicies, ConfigureReplacesEverySettingAndBlanksUnknownOnes) {
  EXPECT_EQ(Configure("a @OSTREL_FORGE_HOST@/x @OSTREL_OWNER_PREFIX@* @NOPE@ @ b@"),
            "a forge.example.test/x acme-*  @ b@");
}

// --- header nodes ------------------------------------------------------------

TEST(ForgePolicy, HeaderNodes) {
  const Trelkfile& f = Forge().file;
  EXPECT_EQ(f.Group, (std::vector<std::string>{"ostrel-kdl-write", "ops", "forgejo"}));
  EXPECT_EQ(f.Spec, "forgejo.swagger.v1.json");
  EXPECT_EQ(f.BaseURL, "forge.example.test/api/v1");
  EXPECT_TRUE(f.BaseURLValue.IsZero());
  EXPECT_EQ(f.Auth, (policy::Auth{"header-token", "Authorization", "token ", Chain("env", "FORGEJO_TOKEN"), {}}));
  EXPECT_EQ(f.Restrict, (std::vector<policy::Restriction>{{"owner", {"acme-*"}}, {"org", {"acme-*"}}}));
  EXPECT_EQ(f.DocLinks, AuthoringDocLinks());
}

TEST(SignozPolicy, HeaderNodes) {
  const Trelkfile& f = Signoz().file;
  EXPECT_EQ(f.Group, (std::vector<std::string>{"ostrel-kdl-write", "ops", "signoz"}));
  EXPECT_EQ(f.Spec, "signoz.openapi.json");
  EXPECT_TRUE(f.BaseURL.empty());
  EXPECT_EQ(f.BaseURLValue, Chain("ssm", "/acme/signoz/url"));
  EXPECT_EQ(f.Auth, (policy::Auth{"header-token", "SIGNOZ-API-KEY", "", Chain("ssm", "/acme/signoz/api-key"), {}}));
  EXPECT_TRUE(f.Restrict.empty());
  EXPECT_TRUE(f.Actions.empty());
  EXPECT_EQ(f.DocLinks, AuthoringDocLinks());
}

// --- grants ------------------------------------------------------------------

std::map<std::string, int> CountByModal(const Trelkfile& f) {
  std::map<std::string, int> counts;
  for (const auto& g : f.Grants) {
    ++counts[g.Modal];
    EXPECT_FALSE(g.Wildcard) << g.Verb;
    EXPECT_FALSE(g.Override) << g.Verb << " " << g.Resource;
  }
  return counts;
}

TEST(EmbeddedPolicies, GrantCountsByModal) {
  EXPECT_EQ(CountByModal(Forge().file), (std::map<std::string, int>{{"can", 45}, {"never", 10}}));
  EXPECT_EQ(CountByModal(Signoz().file), (std::map<std::string, int>{{"can", 11}, {"never", 2}}));
}

struct CanRow {
  const char* verb;
  const char* resource;
  const char* pin;    // "" when resolved by convention
  const char* state;  // the fixed body's state, "" for none
  const char* method;
  const char* path;
};

struct NeverRow {
  const char* verb;
  const char* resource;
  const char* pin;
  const char* gist;  // a phrase the refusal must carry
};

const std::vector<CanRow>& ForgeCans() {
  static const std::vector<CanRow> rows = {
      {"get", "repo", "", "", "GET", "/repos/{owner}/{repo}"},
      {"search", "repo", "", "", "GET", "/repos/search"},
      {"create", "repo", "", "", "POST", "/user/repos"},
      {"edit", "repo", "", "", "PATCH", "/repos/{owner}/{repo}"},
      {"get", "org", "", "", "GET", "/orgs/{org}"},
      {"list", "org", "", "", "GET", "/orgs"},
      {"list", "org-repo", "orgListRepos", "", "GET", "/orgs/{org}/repos"},
      {"create", "org-repo", "createOrgRepo", "", "POST", "/orgs/{org}/repos"},
      {"list", "user-repo", "userListRepos", "", "GET", "/users/{username}/repos"},
      {"search", "user", "", "", "GET", "/users/search"},
      {"search", "topic", "", "", "GET", "/topics/search"},
      {"get", "org-label", "", "", "GET", "/orgs/{org}/labels/{id}"},
      {"list", "org-label", "", "", "GET", "/orgs/{org}/labels"},
      {"create", "org-label", "", "", "POST", "/orgs/{org}/labels"},
      {"edit", "org-label", "", "", "PATCH", "/orgs/{org}/labels/{id}"},
      {"list", "org-member", "", "", "GET", "/orgs/{org}/members"},
      {"get", "milestone", "", "", "GET", "/repos/{owner}/{repo}/milestones/{id}"},
      {"list", "milestone", "", "", "GET", "/repos/{owner}/{repo}/milestones"},
      {"create", "milestone", "", "", "POST", "/repos/{owner}/{repo}/milestones"},
      {"edit", "milestone", "", "", "PATCH", "/repos/{owner}/{repo}/milestones/{id}"},
      {"close", "milestone", "", "closed", "PATCH", "/repos/{owner}/{repo}/milestones/{id}"},
      {"reopen", "milestone", "", "open", "PATCH", "/repos/{owner}/{repo}/milestones/{id}"},
      {"get", "issue", "", "", "GET", "/repos/{owner}/{repo}/issues/{index}"},
      {"view", "issue", "", "", "GET", "/repos/{owner}/{repo}/issues/{index}"},
      {"list", "issue", "", "", "GET", "/repos/{owner}/{repo}/issues"},
      {"search", "issue", "", "", "GET", "/repos/issues/search"},
      {"create", "issue", "", "", "POST", "/repos/{owner}/{repo}/issues"},
      {"edit", "issue", "", "", "PATCH", "/repos/{owner}/{repo}/issues/{index}"},
      {"comment", "issue", "", "", "POST", "/repos/{owner}/{repo}/issues/{index}/comments"},
      {"close", "issue", "", "closed", "PATCH", "/repos/{owner}/{repo}/issues/{index}"},
      {"reopen", "issue", "", "open", "PATCH", "/repos/{owner}/{repo}/issues/{index}"},
      {"list", "issue-comment", "issueGetComments", "", "GET", "/repos/{owner}/{repo}/issues/{index}/comments"},
      {"list", "commit", "repoGetAllCommits", "", "GET", "/repos/{owner}/{repo}/commits"},
      {"list", "branch", "repoListBranches", "", "GET", "/repos/{owner}/{repo}/branches"},
      {"list", "tag", "", "", "GET", "/repos/{owner}/{repo}/tags"},
      {"get", "release", "", "", "GET", "/repos/{owner}/{repo}/releases/{id}"},
      {"list", "release", "", "", "GET", "/repos/{owner}/{repo}/releases"},
      {"create", "release", "", "", "POST", "/repos/{owner}/{repo}/releases"},
      {"edit", "release", "", "", "PATCH", "/repos/{owner}/{repo}/releases/{id}"},
      {"upload-asset", "release", "", "", "POST", "/repos/{owner}/{repo}/releases/{id}/assets"},
      {"list", "issue-label", "", "", "GET", "/repos/{owner}/{repo}/issues/{index}/labels"},
      {"add", "issue-label", "", "", "POST", "/repos/{owner}/{repo}/issues/{index}/labels"},
      {"set", "issue-label", "", "", "PUT", "/repos/{owner}/{repo}/issues/{index}/labels"},
      {"remove", "issue-label", "", "", "DELETE", "/repos/{owner}/{repo}/issues/{index}/labels/{identifier}"},
      {"list", "tasks", "", "", "GET", "/repos/{owner}/{repo}/actions/tasks"},
  };
  return rows;
}

const std::vector<NeverRow>& ForgeNevers() {
  static const std::vector<NeverRow> rows = {
      {"fork", "repo", "", "web interface"},
      {"archive", "repo", "", "web interface"},
      {"unarchive", "repo", "", "web interface"},
      {"create", "org", "", "human-only"},
      {"delete", "org", "", "human-only"},
      {"create", "label", "issueCreateLabel", "`create org-label`"},
      {"edit", "label", "issueEditLabel", "`edit org-label`"},
      {"delete", "issue", "", "close it instead"},
      {"view", "pr", "", "web interface"},
      {"list", "pr", "", "web interface"},
  };
  return rows;
}

const std::vector<CanRow>& SignozCans() {
  static const std::vector<CanRow> rows = {
      {"get", "pipeline", "getLatestPipelines", "", "GET", "/api/v1/logs/pipelines/latest"},
      {"create", "pipeline", "createPipeline", "", "POST", "/api/v1/logs/pipelines"},
      {"get", "dashboard", "", "", "GET", "/api/v1/dashboards/{uuid}"},
      {"list", "dashboard", "", "", "GET", "/api/v1/dashboards"},
      {"create", "dashboard", "", "", "POST", "/api/v1/dashboards"},
      {"edit", "dashboard", "", "", "PUT", "/api/v1/dashboards/{uuid}"},
      {"get", "rule", "", "", "GET", "/api/v1/rules/{id}"},
      {"list", "rule", "", "", "GET", "/api/v1/rules"},
      {"create", "rule", "", "", "POST", "/api/v1/rules"},
      {"edit", "rule", "", "", "PUT", "/api/v1/rules/{id}"},
      {"create", "query-range", "queryRange", "", "POST", "/api/v3/query_range"},
  };
  return rows;
}

const std::vector<NeverRow>& SignozNevers() {
  static const std::vector<NeverRow> rows = {
      {"delete", "dashboard", "", "create, read and update only"},
      {"delete", "rule", "", "enabling or disabling a rule is not offered"},
  };
  return rows;
}

// Every grant of the file (after wildcard expansion) is a row of the tables,
// in the same order, and each `can` reaches the row's method and path.
void ExpectGrantsMatch(const Pair& pair, const std::vector<CanRow>& cans, const std::vector<NeverRow>& nevers) {
  auto expanded = engine::expandWildcards(pair.spec, pair.file);
  ASSERT_TRUE(expanded) << expanded.error().Text();
  size_t can = 0, never = 0;
  for (const auto& g : expanded->Grants) {
    SCOPED_TRACE(g.Modal + " " + g.Verb + " " + g.Resource);
    if (g.Modal == "can") {
      ASSERT_LT(can, cans.size());
      const CanRow& row = cans[can++];
      EXPECT_EQ(g.Verb, row.verb);
      EXPECT_EQ(g.Resource, row.resource);
      EXPECT_EQ(g.Op, row.pin);
      EXPECT_TRUE(g.Message.empty());
      if (*row.state) {
        EXPECT_EQ(g.FixedBody, (std::map<std::string, kdl::Value>{{"state", kdl::Value::String(row.state)}}));
      } else {
        EXPECT_FALSE(g.FixedBody.has_value());
      }
      auto op = engine::resolveOp(pair.spec, g);
      ASSERT_TRUE(op) << op.error().Text();
      auto found = openapi::findOp(pair.spec, *op);
      ASSERT_TRUE(found) << found.error().Text();
      EXPECT_EQ(found->method, row.method);
      EXPECT_EQ(found->path, row.path);
      // A pin must be needed or document intent; either way it names the
      // operation the convention reaches, or the convention fails.
      if (*row.pin) {
        auto unpinned = g;
        unpinned.Op.clear();
        auto conventional = engine::resolveOp(pair.spec, unpinned);
        if (conventional) {
          EXPECT_EQ(*conventional, g.Op) << "the pin contradicts the convention";
        }
      }
    } else {
      EXPECT_EQ(g.Modal, "never");
      ASSERT_LT(never, nevers.size());
      const NeverRow& row = nevers[never++];
      EXPECT_EQ(g.Verb, row.verb);
      EXPECT_EQ(g.Resource, row.resource);
      EXPECT_EQ(g.Op, row.pin);
      EXPECT_NE(g.Message.find(row.gist), std::string::npos) << g.Message;
      EXPECT_FALSE(g.FixedBody.has_value());
    }
  }
  EXPECT_EQ(can, cans.size());
  EXPECT_EQ(never, nevers.size());
}

TEST(ForgePolicy, EveryGrantReachesItsOperation) { ExpectGrantsMatch(Forge(), ForgeCans(), ForgeNevers()); }
TEST(SignozPolicy, EveryGrantReachesItsOperation) { ExpectGrantsMatch(Signoz(), SignozCans(), SignozNevers()); }

// On the forge surface a grant's describe line opens with the method and path
// it reaches, and every pinned grant says why it is pinned.
TEST(ForgePolicy, DescribeLinesNameTheirOperation) {
  int described = 0;
  for (const auto& g : Forge().file.Grants) {
    if (g.Modal != "can") continue;
    SCOPED_TRACE(g.Verb + " " + g.Resource);
    if (!g.Op.empty()) {
      EXPECT_FALSE(g.Describe.empty());
      EXPECT_NE(g.Describe.find("Pinned"), std::string::npos) << g.Describe;
    }
    if (g.Describe.empty()) continue;
    ++described;
    auto op = engine::resolveOp(Forge().spec, g);
    ASSERT_TRUE(op);
    auto found = openapi::findOp(Forge().spec, *op);
    ASSERT_TRUE(found);
    EXPECT_TRUE(g.Describe.starts_with(found->method + " " + found->path)) << g.Describe;
  }
  EXPECT_GE(described, 6);
}

TEST(SignozPolicy, DescribeLinesCarryTheirGist) {
  std::map<std::string, std::string> describe;
  for (const auto& g : Signoz().file.Grants) describe[g.Verb + " " + g.Resource] = g.Describe;
  EXPECT_NE(describe["create query-range"].find("POST that only reads"), std::string::npos);
  EXPECT_NE(describe["get pipeline"].find("append-only"), std::string::npos);
  EXPECT_NE(describe["get pipeline"].find("earlier set"), std::string::npos);
  for (const char* key : {"create dashboard", "edit dashboard", "create rule", "edit rule"}) {
    EXPECT_NE(describe[key].find("--body-file"), std::string::npos) << key;
  }
}

// --- mounting ----------------------------------------------------------------

struct Outcome {
  Status status;
  std::string out, err;
};

Outcome Dispatch(cli::Command& subtree, std::vector<std::string> args) {
  args.insert(args.begin(), "x");
  std::ostringstream out, err;
  Outcome r{cli::Dispatch(subtree, args, Context::Background(), out, err), "", ""};
  r.out = out.str();
  r.err = err.str();
  return r;
}
Outcome Dispatch(cli::Command&& subtree, std::vector<std::string> args) { return Dispatch(subtree, std::move(args)); }

cli::Command MustBuild(const Pair& pair) {
  engine::Config config;
  config.Trelkfile = &pair.file;
  config.Spec = pair.specBytes;
  auto built = engine::Build(config);
  EXPECT_TRUE(built) << pair.policyPath << ": " << built.error().Text();
  if (!built) return cli::Command("failed");
  return std::move(*built);
}

// One group per resource holding exactly the granted and denied verbs and
// the mounted actions; named actions under `action`.
void ExpectTree(const cli::Command& subtree, const Pair& pair, const std::vector<CanRow>& cans,
                const std::vector<NeverRow>& nevers) {
  std::map<std::string, std::set<std::string>> want, got;
  for (const auto& r : cans) want[r.resource].insert(r.verb);
  for (const auto& r : nevers) want[r.resource].insert(r.verb);
  for (const auto& a : pair.file.Actions) {
    if (a.MountResource.empty()) {
      want["action"].insert(a.Name);
    } else {
      want[a.MountResource].insert(a.MountVerb);
    }
  }
  for (const auto& group : subtree.Commands()) {
    if (group->Name() == "describe") continue;
    for (const auto& leaf : group->Commands()) {
      EXPECT_TRUE(leaf->Runnable()) << group->Name() << " " << leaf->Name();
      got[group->Name()].insert(leaf->Name());
    }
  }
  EXPECT_EQ(got, want);
}

TEST(ForgePolicy, MountsOverItsDescription) {
  cli::Command subtree = MustBuild(Forge());
  EXPECT_EQ(subtree.Name(), "forgejo");
  ExpectTree(subtree, Forge(), ForgeCans(), ForgeNevers());
  ASSERT_NE(subtree.FindCommand("describe"), nullptr);
}

TEST(SignozPolicy, MountsOverItsDescription) {
  cli::Command subtree = MustBuild(Signoz());
  EXPECT_EQ(subtree.Name(), "signoz");
  ExpectTree(subtree, Signoz(), SignozCans(), SignozNevers());
  ASSERT_NE(subtree.FindCommand("describe"), nullptr);
}

// --- commands named in the policy's own texts -------------------------------

// Every command path of a mounted tree below its root, e.g. "issue list-all".
void CollectPaths(const cli::Command& command, const std::string& prefix, std::set<std::string>& out) {
  for (const auto& child : command.Commands()) {
    std::string path = prefix.empty() ? child->Name() : prefix + " " + child->Name();
    out.insert(path);
    CollectPaths(*child, path, out);
  }
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsCommandWord(const std::string& word) {
  return !word.empty() && std::islower(static_cast<unsigned char>(word[0])) &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                  c == '-';
         });
}

// The commands a text names, each as the words an agent would type. A
// backticked span of plain lower-case words names a command when it has two
// words or more: the first two are a command in either the grant's order
// (`create org-label`) or the command line's (`issue list-all`), after the
// program's own prefix when the span repeats it. A single word names one
// only as "the `x` action". A span that opens with a modal (`can list repo`)
// quotes a grant, not a command; anything else backticked (`--body-file`,
// `{id}`, a lone `get`) is not a command at all.
struct Reference {
  std::vector<std::string> words;
  bool action = false;
};

std::vector<Reference> CommandReferences(const std::string& text, const std::vector<std::string>& group) {
  std::vector<Reference> out;
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    std::vector<std::string> words = Words(std::string_view(text).substr(open + 1, close - open - 1));
    const bool followedByAction = std::string_view(text).substr(close + 1).starts_with(" action");
    open = close + 1;
    if (words.empty() || !std::all_of(words.begin(), words.end(), IsCommandWord)) continue;
    if (words.size() > group.size() && std::equal(group.begin(), group.end(), words.begin())) {
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(group.size()));
    }
    if (words[0] == "can" || words[0] == "never" || words[0] == "cannot") continue;
    if (words.size() >= 2) {
      out.push_back({{words[0], words[1]}, false});
    } else if (followedByAction) {
      out.push_back({words, true});
    }
  }
  return out;
}

// Where the policy speaks to the agent: describe lines, denial messages and
// the help of action inputs.
std::vector<std::pair<std::string, std::string>> PolicyTexts(const Trelkfile& f) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& g : f.Grants) {
    const std::string where = g.Modal + " " + g.Verb + " " + g.Resource;
    if (!g.Describe.empty()) texts.emplace_back(where, g.Describe);
    if (!g.Message.empty()) texts.emplace_back(where, g.Message);
  }
  for (const auto& a : f.Actions) {
    texts.emplace_back("action " + a.Name, a.Describe);
    for (const auto& in : a.Inputs) texts.emplace_back("action " + a.Name + " input " + in.Name, in.Help);
  }
  return texts;
}

// Counts the references it checked, so a rule that stops seeing any shows.
int ExpectReferencesExist(const Pair& pair) {
  cli::Command subtree = MustBuild(pair);
  std::set<std::string> paths;
  CollectPaths(subtree, "", paths);
  int checked = 0;
  for (const auto& [where, text] : PolicyTexts(pair.file)) {
    for (const Reference& ref : CommandReferences(text, pair.file.Group)) {
      ++checked;
      if (ref.action) {
        EXPECT_TRUE(paths.contains("action " + ref.words[0]))
            << where << " names the action `" << ref.words[0] << "`, which is not mounted: " << text;
        continue;
      }
      const std::string asGrant = ref.words[1] + " " + ref.words[0];
      const std::string asTyped = ref.words[0] + " " + ref.words[1];
      EXPECT_TRUE(paths.contains(asGrant) || paths.contains(asTyped))
          << where << " names `" << asTyped << "`, which is no command of the mounted tree: " << text;
    }
  }
  return checked;
}

TEST(EmbeddedPolicies, TextsNameOnlyMountedCommands) {
  EXPECT_GE(ExpectReferencesExist(Forge()), 5);
  ExpectReferencesExist(Signoz());
}

TEST(EmbeddedPolicies, CommandReferencesFollowTheRule) {
  const std::vector<std::string> group = {"tool", "ops", "forge"};
  auto refs = [&](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& r : CommandReferences(text, group)) {
      std::string joined = r.action ? "action" : "";
      for (const auto& w : r.words) joined += (joined.empty() ? "" : " ") + w;
      out.push_back(joined);
    }
    return out;
  };
  EXPECT_EQ(refs("use `create org-label`; `issue list-all` pages"),
            (std::vector<std::string>{"create org-label", "issue list-all"}));
  EXPECT_EQ(refs("the `move-issue` action; `tool ops forge repo get acme x`"),
            (std::vector<std::string>{"action move-issue", "repo get"}));
  EXPECT_TRUE(refs("a `can list repo` grant, a `get`, `--body-file`, `{id}`, `Issue Close`, an open ` tick").empty());
}

void ExpectContains(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part;
}

void ExpectReference(const Pair& pair, const std::vector<CanRow>& cans) {
  const std::string prefix = "ostrel-kdl-write ops " + pair.file.Group.back();
  cli::Command subtree = MustBuild(pair);
  Outcome r = Dispatch(subtree, {"describe"});
  ASSERT_TRUE(r.status) << r.status.error().Text();
  const std::string& prose = r.out;
  EXPECT_TRUE(prose.starts_with("# " + prefix + "\n\n")) << prose.substr(0, 80);
  auto shadowed = [&](const CanRow& row) {
    return std::any_of(pair.file.Actions.begin(), pair.file.Actions.end(),
                       [&](const auto& a) { return a.MountVerb == row.verb && a.MountResource == row.resource; });
  };
  for (const auto& row : cans) {
    ExpectContains(prose, "## " + prefix + " " + row.resource + " " + row.verb);
    // A leaf that a mounted action replaces is described as that action.
    if (shadowed(row)) {
      ExpectContains(prose, std::string("Shadows the generated `") + row.resource + " " + row.verb + "` leaf");
    } else {
      ExpectContains(prose, std::string("`") + row.method + " " + row.path + "`\n\n");
    }
  }
  for (const auto& g : pair.file.Grants) {
    if (g.Modal != "never") continue;
    ExpectContains(prose, "\n### " + prefix + " " + g.Resource + " " + g.Verb + " (denied)\n\n" + g.Message + "\n");
  }
  ExpectContains(prose, "\n## Denied operations\n");
  ExpectContains(prose,
                 "\n## See also\n\n"
                 "- [ostrel-kdl.md](../ostrel-kdl.md) - the build-time authoring layer behind this surface\n"
                 "- [ostrel-kdl-surface.md](../ostrel-kdl-surface.md) - the full generated verb surface, area by area\n");
  // The reference names where secrets come from, never a value.
  EXPECT_EQ(prose.find("<redacted>"), std::string::npos);
}

// Every help page of a built tree, by command path, and the surface record.
struct Rendered {
  std::map<std::string, std::string> help;
  std::string surface;
};

void CollectHelp(const cli::Command& command, std::vector<std::string>& path, Rendered& out) {
  path.push_back(command.Name());
  std::string key;
  for (const auto& p : path) key += p + " ";
  out.help[key] = cli::RenderHelp(command, path);
  for (const auto& child : command.Commands()) CollectHelp(*child, path, out);
  path.pop_back();
}

Rendered RenderBuilt(const Pair& pair, const std::string& specBytes) {
  engine::Config config;
  config.Trelkfile = &pair.file;
  config.Spec = specBytes;
  auto built = engine::BuildWithSurface(config);
  EXPECT_TRUE(built) << built.error().Text();
  Rendered out;
  if (!built) return out;
  std::vector<std::string> path;
  CollectHelp(built->command, path, out);
  out.help["describe prose"] = Dispatch(built->command, {"describe"}).out;
  out.surface = json::Encode(engine::SurfaceToJson(built->surface)).value();
  return out;
}

// Built as the program builds an embedded pair, each resource group and
// `describe` when a command line enters it, a surface is the same tree, help
// page for help page, with the same reference; its own page lists the
// groups before any is built.
TEST(EmbeddedPolicies, DeferredGroupsBuildTheSameSurface) {
  for (const Pair* pair : {&Forge(), &Signoz()}) {
    Rendered whole = RenderBuilt(*pair, pair->specBytes);
    engine::Config config;
    config.Trelkfile = &pair->file;
    config.Spec = pair->specBytes;
    config.defer_groups = true;
    auto built = engine::Build(std::move(config));
    ASSERT_TRUE(built) << built.error().Text();
    const std::string top = built->Name() + " ";
    EXPECT_EQ(cli::RenderHelp(*built, {built->Name()}), whole.help[top]) << pair->policyPath;
    EXPECT_TRUE(built->FindCommand("describe")->Deferred());
    ASSERT_TRUE(cli::BuildDeferred(*built));
    Rendered deferred;
    std::vector<std::string> path;
    CollectHelp(*built, path, deferred);
    deferred.help["describe prose"] = Dispatch(*built, {"describe"}).out;
    EXPECT_GT(deferred.help.size(), 10u);
    EXPECT_EQ(deferred.help, whole.help) << pair->policyPath;
  }
}

// The forge description is Swagger 2.0, upgraded when the program is built:
// what the program mounts from the upgraded text must not differ in any way.
TEST(ForgePolicy, UpgradedAtBuildTimeMountsTheSameSurface) {
  const Pair forge = Forge();
  auto upgraded = openapi::UpgradedSwagger2Text(forge.specBytes);
  ASSERT_TRUE(upgraded);
  EXPECT_TRUE(upgraded->starts_with("{\"components\":"));
  Rendered original = RenderBuilt(forge, forge.specBytes);
  Rendered prepared = RenderBuilt(forge, *upgraded);
  EXPECT_GT(original.help.size(), 50u);
  EXPECT_EQ(prepared.help, original.help);
  EXPECT_EQ(prepared.surface, original.surface);
  // Already OpenAPI 3, or not a description at all: embedded as written.
  EXPECT_FALSE(openapi::UpgradedSwagger2Text(Signoz().specBytes));
  EXPECT_FALSE(openapi::UpgradedSwagger2Text(*upgraded));
  EXPECT_FALSE(openapi::UpgradedSwagger2Text("swagger: '2.0'\n"));
  EXPECT_FALSE(openapi::UpgradedSwagger2Text(R"({"swagger": "2.0", "paths": {}})"));
}

// The forge's description padded with resources of the same shape that the
// policy never names, as a full published description would be.
std::string PaddedForgeDescription(int resources) {
  auto doc = json::Parse(Forge().specBytes);
  EXPECT_TRUE(doc);
  if (!doc) return "";
  json::Object& paths = doc->as_object().Find("paths")->as_object();
  json::Object& definitions = doc->as_object().Find("definitions")->as_object();
  for (int k = 0; k < resources; ++k) {
    const std::string name = "Widget" + std::to_string(k);
    auto parsed = json::Parse(R"({"parameters": [{"name": "owner", "in": "path", "type": "string", "required": true},
        {"name": "repo", "in": "path", "type": "string", "required": true},
        {"name": "page", "in": "query", "type": "integer"},
        {"name": "body", "in": "body", "schema": {"$ref": "#/definitions/)" + name + R"("}}],
        "operationId": "create)" + name + R"(", "responses": {"201": {"description": "made"}}})");
    EXPECT_TRUE(parsed);
    json::Object item;
    item.Set("post", std::move(*parsed));
    paths.Set("/repos/{owner}/{repo}/widget" + std::to_string(k) + "s", std::move(item));
    definitions.Set(name, *json::Parse(R"({"type": "object", "properties": {"title": {"type": "string"}}})"));
  }
  return json::Encode(*doc).value_or("");
}

// A description given at run time in place of the embedded one (the override
// variable): loaded as it is used, it mounts what the embedded one mounts,
// however much of it the policy leaves alone.
TEST(ForgePolicy, LargerDescriptionLoadedAtRunTimeMountsTheSameSurface) {
  const Pair forge = Forge();
  Rendered embedded = RenderBuilt(forge, *openapi::UpgradedSwagger2Text(forge.specBytes));
  Rendered padded = RenderBuilt(forge, PaddedForgeDescription(400));
  EXPECT_GT(embedded.help.size(), 50u);
  EXPECT_EQ(padded.help, embedded.help);
  EXPECT_EQ(padded.surface, embedded.surface);
}

TEST(ForgePolicy, DescribePrintsTheReference) {
  ExpectReference(Forge(), ForgeCans());
  Outcome r = Dispatch(MustBuild(Forge()), {"describe"});
  ExpectContains(r.out, "Spec-driven CLI. Every verb issues an HTTP request against the API base "
                        "https://forge.example.test/api/v1.\n\n");
  ExpectContains(r.out, "Authenticates with the \"Authorization\" header (scheme header-token), reading the token "
                        "from env FORGEJO_TOKEN. The token value is never shown.\n");
  ExpectContains(r.out, "## ostrel-kdl-write ops forgejo issue close - PATCH /repos/{owner}/{repo}/issues/{index}");
  ExpectContains(r.out, "Always sends the fixed body {\"state\": \"closed\"}; takes no body flags.");
  ExpectContains(r.out, "\n## Scope restrictions\n\n");
  ExpectContains(r.out, "\n- `owner` must match: acme-*\n");
  ExpectContains(r.out, "\n- `org` must match: acme-*\n");
  ExpectContains(r.out, "\n## ostrel-kdl-write ops forgejo action move-issue - Copies an issue into another "
                        "repository, links the copy from the original and closes the original. Nothing is deleted.\n\n"
                        "Complex action. Runs 4 granted calls in order, threading $step.field data between them:\n\n"
                        "1. `GET /repos/{owner}/{repo}/issues/{index}` - binds the response as `src`\n");
  ExpectContains(r.out, "Complex action. Collects every page from `GET /repos/{owner}/{repo}/issues`, incrementing "
                        "`page` and appending array responses until a page returns fewer than `50` item(s).\n");
  ExpectContains(r.out, "\nExits non-zero when:\n\n    $issue.state == 'closed'\n");
}

TEST(SignozPolicy, DescribePrintsTheReference) {
  ExpectReference(Signoz(), SignozCans());
  Outcome r = Dispatch(MustBuild(Signoz()), {"describe"});
  ExpectContains(r.out, "against the API base (resolved from ssm /acme/signoz/url).\n\n");
  ExpectContains(r.out, "Authenticates with the \"SIGNOZ-API-KEY\" header (scheme header-token), reading the token "
                        "from ssm /acme/signoz/api-key.");
  EXPECT_EQ(r.out.find("## Scope restrictions"), std::string::npos);
}

TEST(ForgePolicy, DeniedVerbRefusesWithItsMessage) {
  cli::Command subtree = MustBuild(Forge());
  Outcome r = Dispatch(subtree, {"issue", "delete", "acme-tools", "app", "7"});
  ASSERT_FALSE(r.status);
  EXPECT_NE(r.status.error().Text().find("close it instead"), std::string::npos) << r.status.error().Text();
  EXPECT_TRUE(r.out.empty());
}

TEST(ForgePolicy, OwnerOutsideThePrefixIsRefusedBeforeAnyRequest) {
  cli::Command subtree = MustBuild(Forge());
  Outcome refused = Dispatch(subtree, {"repo", "get", "someone-else", "app", "--dry-run"});
  ASSERT_FALSE(refused.status);
  EXPECT_NE(refused.status.error().Text().find("outside the allowed scope"), std::string::npos)
      << refused.status.error().Text();
  EXPECT_TRUE(refused.out.empty());

  Outcome allowed = Dispatch(subtree, {"repo", "get", "acme-tools", "app", "--dry-run"});
  ASSERT_TRUE(allowed.status) << allowed.status.error().Text();
  ExpectContains(allowed.out, "https://forge.example.test/api/v1/repos/acme-tools/app");
  ExpectContains(allowed.out, "token <redacted>");
}

// The surface is for the deploying organisation's own accounts: writes and
// reads under /orgs/{org} keep to its prefix too, while the listing of
// organisations, which names none in its path, stays open.
TEST(ForgePolicy, OrganisationOutsideThePrefixIsRefusedBeforeAnyRequest) {
  cli::Command subtree = MustBuild(Forge());
  for (std::vector<std::string> args : {std::vector<std::string>{"org-repo", "create", "evil-corp", "--name", "x"},
                                        {"org-label", "create", "evil-corp", "--name", "p1", "--color", "ff0000"},
                                        {"org", "get", "evil-corp"}}) {
    args.push_back("--dry-run");
    Outcome refused = Dispatch(subtree, args);
    ASSERT_FALSE(refused.status) << args[0];
    EXPECT_EQ(refused.status.error().Text(),
              "argument org=\"evil-corp\" is outside the allowed scope (restrict org matches [acme-*])");
    EXPECT_TRUE(refused.out.empty());
  }

  Outcome own = Dispatch(subtree, {"org-repo", "create", "acme-tools", "--name", "x", "--dry-run"});
  ASSERT_TRUE(own.status) << own.status.error().Text();
  ExpectContains(own.out, "https://forge.example.test/api/v1/orgs/acme-tools/repos");
  Outcome listing = Dispatch(subtree, {"org", "list", "--dry-run"});
  ASSERT_TRUE(listing.status) << listing.status.error().Text();
  ExpectContains(listing.out, "https://forge.example.test/api/v1/orgs");
}

TEST(ForgePolicy, FixedBodyLeafSendsOnlyTheState) {
  cli::Command subtree = MustBuild(Forge());
  Outcome r = Dispatch(subtree, {"milestone", "reopen", "acme-tools", "app", "3", "--dry-run", "--output", "json"});
  ASSERT_TRUE(r.status) << r.status.error().Text();
  ExpectContains(r.out, "\"method\": \"PATCH\"");
  ExpectContains(r.out, "/repos/acme-tools/app/milestones/3");
  ExpectContains(r.out, "\"state\": \"open\"");
}

// --- actions -----------------------------------------------------------------

// What each action does is run end to end against a fake forge
// (tests/e2e/forge_actions_test.cpp); here only what every action owes its
// reader.
TEST(ForgePolicy, ActionsInFileOrder) {
  std::vector<std::string> names;
  for (const auto& a : Forge().file.Actions) {
    names.push_back(a.Name);
    EXPECT_FALSE(a.Describe.empty()) << a.Name;
    EXPECT_FALSE(a.Poll.has_value()) << a.Name;
    EXPECT_FALSE(a.Canary.has_value()) << a.Name;
    for (const auto& in : a.Inputs) {
      if (!in.Positional) {
        EXPECT_FALSE(in.Help.empty()) << a.Name << " " << in.Name << " needs a help line";
      }
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"list-all-issue", "view-issue", "move-issue", "comment-issue"}));
}

// The checks the action engine makes when it mounts these actions, applied
// here so a policy edit cannot break them unnoticed: every step names a
// granted pair, every binding targets a path parameter or flag of that leaf,
// every `$` reference names an input or an earlier step, and every input is
// used.
std::set<std::string> TargetsOf(const engine::opDescriptor& d) {
  std::set<std::string> names(d.PathParams.begin(), d.PathParams.end());
  for (const auto* flags : {&d.QueryFlags, &d.BodyFlags, &d.FormFlags})
    for (const auto& f : *flags) names.insert(f.Name);
  std::set<std::string> params(d.PathParams.begin(), d.PathParams.end());
  if (params.count("owner") && params.count("repo")) names.insert("owner-repo");
  return names;
}

std::string RefHead(const std::string& value) {
  if (!value.starts_with("$")) return "";
  return value.substr(1, value.find('.') == std::string::npos ? std::string::npos : value.find('.') - 1);
}

TEST(ForgePolicy, ActionStepsBindOnlyWhatTheirLeavesTake) {
  const Trelkfile& f = Forge().file;
  auto granted = engine::grantedGrants(f);
  auto leafFor = [&](const std::string& verb, const std::string& resource) -> std::optional<engine::opDescriptor> {
    auto it = granted.find({verb, resource});
    if (it == granted.end()) {
      ADD_FAILURE() << "step " << verb << " " << resource << " is not granted";
      return std::nullopt;
    }
    auto d = engine::resolveDescriptor(Forge().spec, f.Group, it->second);
    EXPECT_TRUE(d) << d.error().Text();
    if (!d) return std::nullopt;
    return *d;
  };

  for (const auto& a : f.Actions) {
    SCOPED_TRACE(a.Name);
    std::set<std::string> known, used;
    for (const auto& in : a.Inputs) known.insert(in.Name);
    auto checkArgs = [&](const engine::opDescriptor& leaf, const std::vector<ArgBind>& args) {
      auto targets = TargetsOf(leaf);
      for (const auto& b : args) {
        EXPECT_TRUE(targets.count(b.Name)) << b.Name << " targets nothing on " << leaf.Method << " " << leaf.Path;
        auto head = RefHead(b.Value);
        EXPECT_TRUE(known.count(head)) << b.Value << " refers to nothing bound before it";
        used.insert(head);
      }
    };
    for (const auto& c : a.Calls) {
      auto leaf = leafFor(c.Verb, c.Resource);
      if (!leaf) continue;
      checkArgs(*leaf, c.Args);
      if (!c.As.empty()) known.insert(c.As);
    }
    if (a.Collect) {
      auto leaf = leafFor(a.Collect->Verb, a.Collect->Resource);
      if (leaf) {
        checkArgs(*leaf, a.Collect->Args);
        std::set<std::string> query;
        for (const auto& q : leaf->QueryFlags) query.insert(q.Name);
        EXPECT_TRUE(query.count(a.Collect->PageParam));
        EXPECT_TRUE(query.count(a.Collect->LimitParam));
        used.insert(RefHead(a.Collect->Limit));
      }
    }
    if (!a.FailWhen.empty()) {
      auto head = RefHead(a.FailWhen.substr(0, a.FailWhen.find(' ')));
      EXPECT_TRUE(known.count(head)) << a.FailWhen;
    }
    for (const auto& in : a.Inputs) EXPECT_TRUE(used.count(in.Name)) << "input " << in.Name << " is never used";
    // A mount-form action stands in for a leaf the file grants, when there is one.
    if (a.MountVerb == "view" || a.MountVerb == "comment") {
      EXPECT_TRUE(granted.count({a.MountVerb, a.MountResource})) << a.MountVerb << " " << a.MountResource;
    }
  }
}

}  // namespace
}  // namespace ostrel::app
