// The server against real MCP clients: the official TypeScript SDK's Client
// with its StdioClientTransport, in both of its lines: the current one
// ("@modelcontextprotocol/client"), which speaks the stateless revision, and
// the earlier one ("@modelcontextprotocol/sdk"), which opens with
// initialize. Both are installed with npm into a folder of the build tree
// the first time (the only time the network is needed); without node or
// npm, or when that install fails, the tests are skipped.
#include <gmock/gmock.h>

#include <unistd.h>

#include <string_view>

#include "e2e_harness.h"
#include "mcp_client.h"

namespace ostrel::e2e {
namespace {

const std::string kSdkDir = OSTREL_MCP_SDK_DIR;
const std::vector<std::string> kPackages = {OSTREL_MCP_SDK_PACKAGE, OSTREL_MCP_CLIENT_PACKAGE};

bool OnPath(const std::string& program, const std::map<std::string, std::string>& env) {
  test::ProcessOptions o;
  o.argv = {program, "--version"};
  o.env = env;
  o.timeout = std::chrono::seconds(20);
  return test::RunProcess(o).exit_code == 0;
}

// "@scope/name" of "@scope/name@version".
std::string PackageName(const std::string& spec) { return spec.substr(0, spec.find('@', 1)); }

// Empty when both lines are there (installed now or before), else why not.
std::string EnsureSdk(const std::map<std::string, std::string>& env) {
  bool present = true;
  for (const auto& spec : kPackages) {
    present = present && !test::ReadFileOrEmpty(kSdkDir + "/node_modules/" + PackageName(spec) + "/package.json").empty();
  }
  if (present) return "";
  test::ProcessOptions o;
  o.argv = {"npm", "install", "--no-audit", "--no-fund", "--loglevel=error", "--prefix", kSdkDir};
  o.argv.insert(o.argv.end(), kPackages.begin(), kPackages.end());
  o.env = env;
  o.timeout = std::chrono::minutes(3);
  auto r = test::RunProcess(o);
  if (r.exit_code != 0) return "npm install of the MCP SDK failed: " + r.err;
  return "";
}

using McpSdk = E2E;

// The test's own environment: npm needs its home, its configuration and
// whatever reaches the registry (a proxy, extra certificates).
std::map<std::string, std::string> InheritedEnv() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

class McpSdkLine : public McpSdk {
 protected:
  // What the client of `line` ("client" or "sdk") saw of a server it
  // started, listed the tools of and called ops_shop_item_get on.
  json::Value Connect(const std::string& line) {
    auto tools = InheritedEnv();
    if (!OnPath("node", tools) || !OnPath("npm", tools)) {
      skipped_ = "node or npm is not installed";
      return json::Value();
    }
    if (std::string why = EnsureSdk(tools); !why.empty()) {
      skipped_ = why;
      return json::Value();
    }
    server_.Handle("GET", "/items/acme-x/w", Reply{200, {}, R"({"owner":"acme-x","n":1})"});
    test::ProcessOptions o;
    o.argv = {"node", kSdkDir + "/client.mjs", line, OSTREL_E2E_PROGRAM, "ops_shop_item_get",
              R"({"owner":"acme-x","name":"w"})"};
    o.env = Env();  // the client hands it on to the server
    o.cwd = home_.path();
    auto run = test::RunProcess(o);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    json::Value seen = MustParse(run.out);
    EXPECT_EQ(Member(Member(seen, "server"), "name"), json::Value("ostrel-kdl-write"));
    bool listed = false;
    for (const auto& name : Member(seen, "tools").as_array()) listed = listed || name == json::Value("ops_shop_item_get");
    EXPECT_TRUE(listed) << run.out;
    const json::Value& result = Member(seen, "result");
    EXPECT_EQ(Member(result, "isError"), json::Value(false)) << run.out;
    EXPECT_EQ(Member(result, "structuredContent"), MustParse(R"({"owner":"acme-x","n":1})"));
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(AuditLines().size(), 1u);
    return seen;
  }
  std::string skipped_;
};

TEST_F(McpSdkLine, TheCurrentLineSpeaksTheStatelessRevisionWithoutInitialize) {
  json::Value seen = Connect("client");
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  // Negotiated through server/discover: the client falls back to
  // initialize only when the server gives no sign of the revision.
  EXPECT_EQ(Member(seen, "version"), json::Value("2026-07-28"));
}

TEST_F(McpSdkLine, TheEarlierLineStillOpensWithInitialize) {
  json::Value seen = Connect("sdk");
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  EXPECT_TRUE(Member(seen, "version").is_null());  // that line does not say: it speaks what initialize gave
}

}  // namespace
}  // namespace ostrel::e2e
