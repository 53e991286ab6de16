#include "guard/verb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "guard/arg_gate.h"
#include "guard/coded_error.h"
#include "guard_test_env.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::guard {
namespace {

namespace fs = std::filesystem;

const std::string kReason =
    "the shell-metacharacter gate refuses argv a downstream shell could reinterpret; some wrapped verbs forward argv "
    "into a remote shell (ssh, ssm send-command) and the gate cannot tell them apart from the safe ones, so it "
    "refuses metacharacters for all. Pass shell-bearing values through a file instead of inline (a --body-file "
    "rather than an inline --body, a file:// URL rather than an inline JSON batch, an external pipe rather than an "
    "inline --jq), or opt a known-safe verb out with allow_metacharacters in its declaring config (the audit row "
    "stamps policy_skipped so forensics still see it)";

class VerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = fs::current_path();
    WriterOptions o;
    o.path = dir_.Join("audit/acme-tools.jsonl");
    o.env = &env_;
    writer_ = std::make_unique<Writer>(o);
  }
  VerbAction Wrapped(Writer* writer, VerbSpec spec) { return Wrap(writer, argv_, std::move(spec)); }
  void TearDown() override { fs::current_path(cwd_); }

  VerbSpec Spec(GateArgs args, bool skip_policy = false) {
    VerbSpec spec;
    spec.name = "forgejo.issue.get";
    spec.args = [args] { return args; };
    spec.action = [this](const Context&) -> Status {
      ++runs_;
      return {};
    };
    spec.skip_policy = skip_policy;
    return spec;
  }
  std::vector<nlohmann::ordered_json> Lines() {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& line : testenv::ReadLines(writer_->Path())) out.push_back(nlohmann::ordered_json::parse(line));
    return out;
  }

  std::vector<std::string> argv_{"ostrel-kdl-write", "ops", "forgejo", "issue", "get", "a;b"};
  MapEnvironment env_{{{"HOME", testenv::Home()}}};
  test::TempDir dir_;
  fs::path cwd_;
  std::unique_ptr<Writer> writer_;
  int runs_ = 0;
};

TEST_F(VerbTest, PositionalMetacharacterIsRefusedAndAuditedAsReject) {
  Status got = Wrapped(writer_.get(), Spec({{}, {"a;b"}}))(Context::Background());
  ASSERT_FALSE(got);
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(got.error().Text(), "policy: shell metacharacter rejected: arg positional[0] contains ';' at index 1");
  EXPECT_TRUE(got.error().Is(ErrShellMeta()));
  const CodedError* coded = AsCoded(got.error());
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(coded->Code(), 2);
  EXPECT_EQ(coded->Kind(), "policy_denied");
  EXPECT_EQ(coded->HintText(),
            "move the positional argument with the metacharacter into a file and pass it by path, or set "
            "allow_metacharacters on the verb if it is known-safe");
  EXPECT_EQ(coded->Reason(), kReason);

  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = lines[0].begin(); it != lines[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "ts", "decision", "verb", "argv", "exit_code", "error"}));
  EXPECT_EQ(lines[0]["decision"], "reject");
  EXPECT_EQ(lines[0]["exit_code"], 1);
  EXPECT_EQ(lines[0]["verb"], "forgejo.issue.get");
  EXPECT_EQ(lines[0]["argv"], argv_);
  EXPECT_EQ(lines[0]["error"], "policy: shell metacharacter rejected: arg positional[0] contains ';' at index 1");
}

TEST_F(VerbTest, RejectRecordCarriesNoSessionEvenWhenOneIsSet) {
  env_.Set("CLAUDE_SESSION_ID", "sess-9");
  ASSERT_FALSE(Wrapped(writer_.get(), Spec({{}, {"x&y"}}))(Context::Background()));
  ASSERT_TRUE(Wrapped(writer_.get(), Spec({{}, {"xy"}}))(Context::Background()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].contains("session_id"));
  EXPECT_FALSE(lines[0].contains("cwd_subprocess"));
  EXPECT_FALSE(lines[0].contains("duration_ms"));
  EXPECT_EQ(lines[1]["session_id"], "sess-9");
}

TEST_F(VerbTest, QueryFlagMetacharacterNamesTheFlag) {
  Status got = Wrapped(writer_.get(), Spec({{{"q", "x|y"}}, {"acme"}}))(Context::Background());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "policy: shell metacharacter rejected: arg q contains '|' at index 1");
  EXPECT_EQ(AsCoded(got.error())->HintText(),
            "move the flag value with the metacharacter into a file and pass it by path (a --<flag>-file or a "
            "file:// URL), or set allow_metacharacters on the verb if it is known-safe");
  EXPECT_EQ(AsCoded(got.error())->Reason(), kReason);
  EXPECT_EQ(runs_, 0);
}

TEST_F(VerbTest, HarmlessValuesPassAndTheRunIsAudited) {
  Status got = Wrapped(writer_.get(), Spec({{{"q", "has blanks 'quotes' *"}}, {"acme", "tools"}}))(Context::Background());
  ASSERT_TRUE(got);
  EXPECT_EQ(runs_, 1);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["decision"], "accept");
  EXPECT_EQ(lines[0]["exit_code"], 0);
  EXPECT_EQ(lines[0]["cwd_subprocess"], cwd_.string());
}

TEST_F(VerbTest, SkipPolicyRunsTheActionDespiteMetacharacters) {
  VerbSpec spec = Spec({{{"q", "$(rm)"}}, {"a;b"}}, true);
  Error refusal = NewCoded(2, kind::kPolicyDenied, Error::New("never: issue.delete is blocked"), "");
  spec.action = [&](const Context&) -> Status {
    ++runs_;
    return Fail(refusal);
  };
  Status got = Wrapped(writer_.get(), spec)(Context::Background());
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(refusal));
  EXPECT_EQ(runs_, 1);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["decision"], "accept");
  EXPECT_EQ(lines[0]["exit_code"], 1);
  EXPECT_EQ(lines[0]["error"], "never: issue.delete is blocked");
}

TEST_F(VerbTest, WithoutAWriterTheGateStillRunsAndNothingIsAudited) {
  EXPECT_FALSE(Wrapped(nullptr, Spec({{}, {"a;b"}}))(Context::Background()));
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(Wrapped(nullptr, Spec({{}, {"ab"}}))(Context::Background()));
  EXPECT_EQ(runs_, 1);
  EXPECT_FALSE(fs::exists(writer_->Path()));
}

TEST_F(VerbTest, NoArgsFunctionMeansNothingToGate) {
  VerbSpec spec = Spec({});
  spec.args = nullptr;
  spec.name = "forgejo.describe";
  EXPECT_TRUE(Wrapped(writer_.get(), spec)(Context::Background()));
  EXPECT_EQ(Lines().at(0)["verb"], "forgejo.describe");
}

TEST_F(VerbTest, OnCompleteAdjustsTheRecord) {
  VerbSpec spec = Spec({});
  spec.on_complete = [](Record& r) { r.cache = "hit"; };
  ASSERT_TRUE(Wrapped(writer_.get(), spec)(Context::Background()));
  EXPECT_EQ(Lines().at(0)["cache"], "hit");
}

TEST_F(VerbTest, BaseRecordInsideAndOutsideARepository) {
  test::TempDir repo;
  ASSERT_EQ(test::RunGit(testenv::Home(), repo.path(), {"init", "-q"}).exit_code, 0);
  fs::create_directories(repo.Join("sub"));
  fs::current_path(repo.Join("sub"));
  Record inside = BuildBaseRecord(argv_, Spec({}), env_);
  EXPECT_EQ(inside.verb, "forgejo.issue.get");
  EXPECT_EQ(inside.argv, argv_);
  EXPECT_EQ(inside.cwd_subprocess, repo.Join("sub"));
  EXPECT_EQ(inside.repo_root, repo.path());
  EXPECT_TRUE(inside.decision.empty() && inside.id.empty() && inside.error.empty() && inside.session_id.empty());

  test::TempDir outside;
  fs::current_path(outside.path());
  Record out = BuildBaseRecord(argv_, Spec({}), env_);
  EXPECT_EQ(out.cwd_subprocess, outside.path());
  EXPECT_EQ(out.repo_root, "");

  // The wrapped run of a verb inside the repository records both.
  fs::current_path(repo.Join("sub"));
  ASSERT_TRUE(Wrapped(writer_.get(), Spec({}))(Context::Background()));
  auto line = Lines().at(0);
  EXPECT_EQ(line["repo_root"], repo.path());
  EXPECT_EQ(line["cwd_subprocess"], repo.Join("sub"));
}

// The record shows the command line the caller gave, a secret flag's value
// redacted, however the verb ends.
TEST_F(VerbTest, TheRecordShowsTheGivenCommandLineWithSecretsRedacted) {
  VerbSpec spec = Spec({{}, {"x;y"}});
  spec.secret_flags = {"password"};
  const std::vector<std::string> typed = {"prog", "user", "create", "x;y", "--password=hunter2"};
  const std::vector<std::string> shown = {"prog", "user", "create", "x;y", "--password=<redacted>"};
  ASSERT_FALSE(Wrap(writer_.get(), typed, spec)(Context::Background()));
  spec.args = nullptr;
  ASSERT_TRUE(Wrap(writer_.get(), typed, spec)(Context::Background()));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["argv"], shown);
  EXPECT_EQ(lines[1]["argv"], shown);
}

}  // namespace
}  // namespace ostrel::guard

namespace ostrel::guard {
namespace {

TEST(RedactFlagValues, BothSpellingsOfSecretFlagsOnly) {
  std::vector<std::string> argv = {"prog", "user", "create", "--password", "hunter2", "--name=bob",
                                   "--token=abc", "--", "--password", "literal"};
  EXPECT_EQ(RedactFlagValues(argv, {"password", "token"}),
            (std::vector<std::string>{"prog", "user", "create", "--password", "<redacted>", "--name=bob",
                                      "--token=<redacted>", "--", "--password", "literal"}));
  EXPECT_EQ(RedactFlagValues(argv, {}), argv);
  EXPECT_EQ(RedactFlagValues({"prog", "--password"}, {"password"}), (std::vector<std::string>{"prog", "--password"}));
}

}  // namespace
}  // namespace ostrel::guard
