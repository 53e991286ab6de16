#include "cli/dispatch.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/help.h"
#include "cli/usage_error.h"
#include "guard/coded_error.h"

namespace ostrel::cli {
namespace {

// What the leaf that ran saw, written as one comparable line.
std::string Describe(const Invocation& inv) {
  std::string out = JoinPath(inv.Path());
  out += " args=[";
  for (size_t i = 0; i < inv.Args().size(); ++i) out += (i ? "," : "") + inv.Args()[i];
  out += "]";
  auto list = [](const auto& values) {
    std::ostringstream s;
    for (size_t i = 0; i < values.size(); ++i) s << (i ? "," : "") << values[i];
    return s.str();
  };
  if (inv.IsSet("dry-run")) out += " dry-run=" + std::string(inv.Bool("dry-run") ? "true" : "false");
  if (inv.IsSet("output")) out += " output=" + inv.String("output");
  if (inv.IsSet("query")) out += " query=" + inv.String("query");
  if (inv.IsSet("limit")) out += " limit=" + std::to_string(inv.Int("limit"));
  if (inv.IsSet("ratio")) out += " ratio=" + list(std::vector<double>{inv.Float("ratio")});
  if (inv.IsSet("tags")) out += " tags=" + list(inv.Strings("tags"));
  if (inv.IsSet("ids")) out += " ids=" + list(inv.Ints("ids"));
  if (inv.IsSet("weights")) out += " weights=" + list(inv.Floats("weights"));
  return out;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.SetVersion("v1.2.3");
    Command& ops = root.AddCommand(Command("ops", "ops operations"));
    Command& forgejo = ops.AddCommand(Command("forgejo", "spec-driven prog ops forgejo verbs"));
    Command& issue = forgejo.AddCommand(Command("issue", "issue operations"));
    Command& get = issue.AddCommand(Command("get", "GET /repos/{owner}/{repo}/issues/{index}"));
    get.SetArgsUsage("<owner> <repo> <index>").SetAction(Record());
    get.SetDescription("GET /x\n\nAuthorized by: can get issue");
    for (FlagSpec f : {FlagSpec{"dry-run", FlagKind::kBool, "print the resolved request without firing it"},
                       FlagSpec{"query", FlagKind::kString, "JMESPath projection applied to the response"},
                       FlagSpec{"output", FlagKind::kString, "output format"},
                       FlagSpec{"limit", FlagKind::kInt, "page size"},
                       FlagSpec{"ratio", FlagKind::kFloat, ""},
                       FlagSpec{"tags", FlagKind::kStringList, "labels"},
                       FlagSpec{"ids", FlagKind::kIntList, ""},
                       FlagSpec{"weights", FlagKind::kFloatList, ""}}) {
      ASSERT_TRUE(get.AddFlag(f));
    }
    issue.AddCommand(Command("delete", "denied by policy")).SetAction([](const Context&, const Invocation&) -> Status {
      return Fail(guard::NewCoded(2, guard::kind::kPolicyDenied, Error::New("denied by policy: no"), "blocked"));
    });
    issue.AddCommand(Command("secret", "not listed")).SetHidden(true).SetAction(Record());
    forgejo.AddCommand(Command("describe", "print the mounted surface as a readable reference")).SetAction(Record());
  }

  Action Record() {
    return [this](const Context&, const Invocation& inv) -> Status {
      ran = Describe(inv);
      inv.Out() << "ran\n";
      return {};
    };
  }

  Status Run(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/prog");
    out.str("");
    err.str("");
    ran.clear();
    return Dispatch(root, args, Context::Background(), out, err);
  }

  Command root{"prog", "guarded verbs"};
  std::ostringstream out, err;
  std::string ran;
};

TEST_F(DispatchTest, LeafGetsArgsAndFlags) {
  const std::vector<std::string> get = {"ops", "forgejo", "issue", "get"};
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"o", "r", "1"}, "prog ops forgejo issue get args=[o,r,1]"},
      {{"o", "--output", "table", "r", "1"}, "prog ops forgejo issue get args=[o,r,1] output=table"},
      {{"--output=json", "o"}, "prog ops forgejo issue get args=[o] output=json"},
      {{"--output", "a", "--output", "b"}, "prog ops forgejo issue get args=[] output=b"},
      {{"--limit", "0"}, "prog ops forgejo issue get args=[] limit=0"},
      {{"--limit=-5", "--ratio", "-0.5"}, "prog ops forgejo issue get args=[] limit=-5 ratio=-0.5"},
      {{"--limit", "+7"}, "prog ops forgejo issue get args=[] limit=7"},
      {{"--query", ""}, "prog ops forgejo issue get args=[] query="},
      {{"--query="}, "prog ops forgejo issue get args=[] query="},
      {{"--dry-run", "x"}, "prog ops forgejo issue get args=[x] dry-run=true"},
      {{"--dry-run=false"}, "prog ops forgejo issue get args=[] dry-run=false"},
      {{"--tags", "a,b", "--tags", "c"}, "prog ops forgejo issue get args=[] tags=a,b,c"},
      {{"--tags", ""}, "prog ops forgejo issue get args=[] tags="},
      {{"--ids", "1,2", "--ids=3"}, "prog ops forgejo issue get args=[] ids=1,2,3"},
      {{"--weights", "1.5,2e3"}, "prog ops forgejo issue get args=[] weights=1.5,2000"},
      {{"--", "--output", "-h"}, "prog ops forgejo issue get args=[--output,-h]"},
      {{"--query", "-h", "--output", "--help"}, "prog ops forgejo issue get args=[] output=--help query=-h"},
      {{"-5", "-", "a b"}, "prog ops forgejo issue get args=[-5,-,a b]"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = get;
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto st = Run(args);
    ASSERT_TRUE(st) << JoinPath(args) << ": " << st.error().Text();
    EXPECT_EQ(ran, c.want) << JoinPath(args);
    EXPECT_EQ(out.str(), "ran\n");
  }
}

TEST_F(DispatchTest, HiddenAndSiblingLeavesRun) {
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "secret"}));
  EXPECT_EQ(ran, "prog ops forgejo issue secret args=[]");
  ASSERT_TRUE(Run({"ops", "forgejo", "describe"}));
  EXPECT_EQ(ran, "prog ops forgejo describe args=[]");
}

TEST_F(DispatchTest, BadCommandLinesAreUsageErrorsAndRunNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"nope"}, "unknown command \"nope\" for \"prog\" (see \"prog --help\")"},
      {{"ops", "nope"}, "unknown command \"nope\" for \"prog ops\" (see \"prog ops --help\")"},
      {{"ops", "forgejo", "issue", "get", "--bogus"},
       "unknown flag --bogus (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--bogus=1"},
       "unknown flag --bogus (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "-x"}, "unknown flag -x (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "-output", "x"},
       "unknown flag -output (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--limit", "x"},
       "invalid value \"x\" for flag --limit: \"x\" is not an integer (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--limit", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag --limit: \"99999999999999999999\" is out of range (see "
       "\"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--limit"},
       "flag --limit needs a value (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--ids", "1,x"},
       "invalid value \"1,x\" for flag --ids: \"x\" is not an integer (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--ratio", "inf"},
       "invalid value \"inf\" for flag --ratio: \"inf\" is not a number (see \"prog ops forgejo issue get --help\")"},
      {{"ops", "forgejo", "issue", "get", "--dry-run=maybe"},
       "invalid value \"maybe\" for flag --dry-run: \"maybe\" is not a boolean (see \"prog ops forgejo issue get "
       "--help\")"},
      {{"--output", "json"}, "unknown flag --output (see \"prog --help\")"},
      {{"ops", "--version"}, "unknown flag --version (see \"prog ops --help\")"},
      {{"ops", "forgejo", "issue", "--", "get"}, "unknown flag -- (see \"prog ops forgejo issue --help\")"},
      // Not UTF-8: where it was given is named, however it was given.
      {{"ops", "forgejo", "issue", "get", "--output", "caf\xe9"},
       "invalid value \"caf\\xe9\" for flag --output: not valid UTF-8 at index 3 (see \"prog ops forgejo issue get "
       "--help\")"},
      {{"ops", "forgejo", "issue", "get", "--ids=1,\xff"},
       "invalid value \"1,\\xff\" for flag --ids: not valid UTF-8 at index 2 (see \"prog ops forgejo issue get "
       "--help\")"},
      {{"ops", "forgejo", "issue", "get", "a", "--", "\xc0\xaf"},
       "invalid value \"\\xc0\\xaf\" for positional argument 2: not valid UTF-8 at index 0 (see \"prog ops forgejo "
       "issue get --help\")"},
  };
  for (const auto& c : cases) {
    auto st = Run(c.args);
    ASSERT_FALSE(st) << JoinPath(c.args);
    EXPECT_TRUE(IsUsageError(st.error()));
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_EQ(ran, "") << JoinPath(c.args);
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(DispatchTest, ActionErrorsComeBackUnchanged) {
  auto st = Run({"ops", "forgejo", "issue", "delete", "a;b", "--whatever"});
  // A leaf without flags still rejects unknown ones before it runs.
  ASSERT_FALSE(st);
  EXPECT_TRUE(IsUsageError(st.error()));

  st = Run({"ops", "forgejo", "issue", "delete", "a;b"});
  ASSERT_FALSE(st);
  EXPECT_FALSE(IsUsageError(st.error()));
  EXPECT_EQ(st.error().Text(), "denied by policy: no");
  ASSERT_NE(guard::AsCoded(st.error()), nullptr);
  EXPECT_EQ(guard::AsCoded(st.error())->Code(), 2);

  std::ostringstream shown;
  EXPECT_EQ(ExitStatus(st, "prog", shown), 1);
  EXPECT_EQ(shown.str(), "prog: denied by policy: no\n");
  EXPECT_EQ(ExitStatus({}, "prog", shown), 0);
}

TEST_F(DispatchTest, VersionOnTheRoot) {
  ASSERT_TRUE(Run({"--version"}));
  EXPECT_EQ(out.str(), "prog version v1.2.3\n");
  EXPECT_EQ(ran, "");
}

TEST_F(DispatchTest, HelpRunsNothing) {
  for (std::vector<std::string> args : {std::vector<std::string>{"ops", "forgejo", "issue", "get", "--help"},
                                        {"ops", "forgejo", "issue", "get", "o", "-h"},
                                        {"ops", "forgejo", "issue", "get", "--bogus", "--help"},
                                        {"ops", "forgejo", "issue", "get", "--limit", "x", "--help"}}) {
    ASSERT_TRUE(Run(args)) << JoinPath(args);
    EXPECT_EQ(ran, "");
    EXPECT_TRUE(out.str().starts_with("NAME:\n   prog ops forgejo issue get - GET /repos/")) << out.str();
  }
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "get", "--", "--help"}));
  EXPECT_EQ(ran, "prog ops forgejo issue get args=[--help]");
}

TEST_F(DispatchTest, LeafHelpText) {
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "get", "--help"}));
  EXPECT_EQ(out.str(),
            "NAME:\n"
            "   prog ops forgejo issue get - GET /repos/{owner}/{repo}/issues/{index}\n"
            "\n"
            "USAGE:\n"
            "   prog ops forgejo issue get [options] <owner> <repo> <index>\n"
            "\n"
            "DESCRIPTION:\n"
            "   GET /x\n"
            "\n"
            "   Authorized by: can get issue\n"
            "\n"
            "OPTIONS:\n"
            "   --dry-run          print the resolved request without firing it\n"
            "   --query string     JMESPath projection applied to the response\n"
            "   --output string    output format\n"
            "   --limit int        page size\n"
            "   --ratio float\n"
            "   --tags strings     labels (repeatable; commas separate values)\n"
            "   --ids ints         (repeatable; commas separate values)\n"
            "   --weights floats   (repeatable; commas separate values)\n"
            "   --help, -h         show help\n");
}

TEST_F(DispatchTest, GroupHelpListsVisibleCommands) {
  for (std::vector<std::string> args : {std::vector<std::string>{"ops", "forgejo", "issue"},
                                        {"ops", "forgejo", "issue", "--help"}}) {
    ASSERT_TRUE(Run(args));
    EXPECT_EQ(out.str(),
              "NAME:\n"
              "   prog ops forgejo issue - issue operations\n"
              "\n"
              "USAGE:\n"
              "   prog ops forgejo issue <command>\n"
              "\n"
              "COMMANDS:\n"
              "   get      GET /repos/{owner}/{repo}/issues/{index}\n"
              "   delete   denied by policy\n"
              "\n"
              "OPTIONS:\n"
              "   --help, -h   show help\n");
  }
  ASSERT_TRUE(Run({}));
  EXPECT_NE(out.str().find("   --version    print the version\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("   ops   ops operations\n"), std::string::npos) << out.str();
}

TEST_F(DispatchTest, MultiLineTextsStayAligned) {
  Command& issue = *root.FindCommand("ops")->FindCommand("forgejo")->FindCommand("issue");
  Command leaf("list", "GET /issues");
  leaf.SetAction(Record());
  ASSERT_TRUE(leaf.AddFlag({"state", FlagKind::kString, "first line\nsecond line\n\nfourth"}));
  leaf.SetDescription("Parameters:\n  --state (query, string)  optional\n");
  issue.AddCommand(std::move(leaf));
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "list", "-h"}));
  EXPECT_NE(out.str().find("DESCRIPTION:\n   Parameters:\n     --state (query, string)  optional\n\nOPTIONS:\n"
                           "   --state string   first line\n"
                           "                    second line\n"
                           "\n"
                           "                    fourth\n"),
            std::string::npos)
      << out.str();
}

TEST_F(DispatchTest, DeferredDescriptionIsWrittenOnlyForHelp) {
  Command& issue = *root.FindCommand("ops")->FindCommand("forgejo")->FindCommand("issue");
  int written = 0;
  Command leaf("list", "GET /issues");
  leaf.SetAction(Record()).SetDescription([&written] {
    ++written;
    return std::string("GET /issues\n\nAuthorized by: can list issue");
  });
  issue.AddCommand(std::move(leaf));
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "list"}));
  EXPECT_EQ(written, 0);
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "list", "--help"}));
  EXPECT_EQ(written, 1);
  EXPECT_NE(out.str().find("DESCRIPTION:\n   GET /issues\n\n   Authorized by: can list issue\n"), std::string::npos)
      << out.str();
}

// A deferred command is listed unbuilt and built once, when a command line
// (or a walk of the whole tree) enters it; a failed build stops the line.
TEST_F(DispatchTest, DeferredCommandIsBuiltWhenALineEntersIt) {
  Command& ops = *root.FindCommand("ops");
  int builds = 0;
  bool fails = true;
  Command shop("shop", "spec-driven prog ops shop verbs");
  shop.SetBuilder([&]() -> Result<Command> {
    ++builds;
    if (fails) return Fail("specverb: no operation");
    Command built("other-name", "spec-driven prog ops shop verbs");
    built.AddCommand(Command("item", "item operations")).AddCommand(Command("get", "GET /item")).SetAction(Record());
    return built;
  });
  ops.AddCommand(std::move(shop));

  for (const auto& line : {std::vector<std::string>{"--version"}, {"ops", "--help"}, {"ops", "forgejo", "describe"}}) {
    ASSERT_TRUE(Run(line)) << JoinPath(line);
  }
  EXPECT_NE(out.str().find("ran"), std::string::npos);
  EXPECT_EQ(builds, 0);
  ASSERT_TRUE(Run({"ops", "--help"}));
  EXPECT_NE(out.str().find("   shop      spec-driven prog ops shop verbs\n"), std::string::npos) << out.str();

  auto failed = Run({"ops", "shop", "item", "get"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "specverb: no operation");
  EXPECT_TRUE(ops.FindCommand("shop")->Deferred());
  EXPECT_FALSE(BuildDeferred(root));

  // Built ahead of the dispatch along the same line; a failure is left to it.
  BuildLine(root, {"/usr/bin/prog", "ops", "shop", "item", "get"});
  EXPECT_EQ(builds, 3);
  EXPECT_TRUE(ops.FindCommand("shop")->Deferred());
  fails = false;
  BuildLine(root, {"/usr/bin/prog", "ops", "--help", "shop"});
  BuildLine(root, {"/usr/bin/prog", "ops", "--dry-run", "shop"});
  EXPECT_EQ(builds, 3);
  BuildLine(root, {"/usr/bin/prog", "ops", "shop", "item", "get", "x"});
  EXPECT_EQ(builds, 4);
  ASSERT_TRUE(Run({"ops", "shop", "item", "get", "x"}));
  EXPECT_EQ(ran, "prog ops shop item get args=[x]");
  EXPECT_TRUE(BuildDeferred(root));
  EXPECT_EQ(builds, 4);
  EXPECT_EQ(ops.FindCommand("shop")->Name(), "shop");
  EXPECT_FALSE(ops.FindCommand("shop")->Deferred());
}

TEST_F(DispatchTest, ShadowingReplacesALeafInPlace) {
  Command& issue = *root.FindCommand("ops")->FindCommand("forgejo")->FindCommand("issue");
  Command composite("get", "complex action: a 2-call sequence");
  composite.SetArgsUsage("<owner> <repo> <index>").SetAction([](const Context&, const Invocation& inv) -> Status {
    inv.Out() << "composite " << inv.Args().size() << "\n";
    return {};
  });
  issue.ReplaceCommand(std::move(composite));
  ASSERT_TRUE(Run({"ops", "forgejo", "issue", "get", "o", "r", "1"}));
  EXPECT_EQ(out.str(), "composite 3\n");
  EXPECT_EQ(issue.Commands().front()->Name(), "get");
  EXPECT_TRUE(IsUsageError(Run({"ops", "forgejo", "issue", "get", "--output", "x"}).error()));

  EXPECT_TRUE(issue.RemoveCommand("get"));
  EXPECT_FALSE(issue.RemoveCommand("get"));
  EXPECT_TRUE(IsUsageError(Run({"ops", "forgejo", "issue", "get"}).error()));
}

TEST(Command, FlagDeclarationsAreChecked) {
  Command c("leaf");
  EXPECT_TRUE(c.AddFlag({"output", FlagKind::kString, ""}));
  EXPECT_FALSE(c.AddFlag({"output", FlagKind::kInt, ""}));
  EXPECT_FALSE(c.AddFlag({"help", FlagKind::kBool, ""}));
  EXPECT_FALSE(c.AddFlag({"", FlagKind::kBool, ""}));
  EXPECT_FALSE(c.AddFlag({"a=b", FlagKind::kBool, ""}));
  EXPECT_FALSE(c.AddFlag({"-x", FlagKind::kBool, ""}));
  EXPECT_FALSE(c.AddFlag({"a b", FlagKind::kBool, ""}));
  EXPECT_TRUE(c.AddFlag({"created_by", FlagKind::kString, ""}));
  EXPECT_TRUE(c.AddFlag({"ruleType", FlagKind::kString, ""}));
  EXPECT_EQ(c.Flags().size(), 3u);
}

TEST(Invocation, BuiltInCodeReadsLikeParsed) {
  Invocation inv;
  inv.SetArgs({"a"}).SetValue("limit", int64_t{0}).SetValue("tags", std::vector<std::string>{"x"});
  EXPECT_TRUE(inv.IsSet("limit"));
  EXPECT_EQ(inv.Int("limit"), 0);
  EXPECT_FALSE(inv.IsSet("other"));
  EXPECT_EQ(inv.String("other"), "");
  EXPECT_EQ(inv.String("limit"), "");  // another kind reads as zero
  EXPECT_EQ(inv.Strings("tags"), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace ostrel::cli
