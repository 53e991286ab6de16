#include "cli/complete.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/completion_script.h"
#include "cli/dispatch.h"
#include "cli/help.h"

namespace ostrel::cli {
namespace {

Status Nothing(const Context&, const Invocation&) { return {}; }

// prog ops forgejo {issue {get list delete secret(hidden)} issue-comment describe}
Command Tree() {
  Command root("prog", "guarded verbs");
  root.SetVersion("v1");
  Command& forgejo = root.AddCommand(Command("ops", "ops operations")).AddCommand(Command("forgejo", "forge verbs"));
  Command& issue = forgejo.AddCommand(Command("issue", "issue operations"));
  Command& get = issue.AddCommand(Command("get", "GET /repos/{owner}/{repo}/issues/{index}"));
  get.SetArgsUsage("<owner> <repo> <index>").SetAction(Nothing);
  for (FlagSpec f : {FlagSpec{"dry-run", FlagKind::kBool, "print the request"},
                     FlagSpec{"output", FlagKind::kString, "output format", {"yaml", "yaml-stream", "json"}},
                     FlagSpec{"labels", FlagKind::kStringList, "label names"},
                     FlagSpec{"state", FlagKind::kString, "first line\nsecond line"}}) {
    EXPECT_TRUE(get.AddFlag(f));
  }
  issue.AddCommand(Command("delete", "denied by policy")).SetAction(Nothing);
  issue.AddCommand(Command("secret", "not listed")).SetHidden(true).SetAction(Nothing);
  forgejo.AddCommand(Command("issue-comment", "comment\toperations"));
  forgejo.AddCommand(Command("two words", "cannot be one word on a shell line"));
  forgejo.AddCommand(Command("describe", std::string(300, 'x'))).SetAction(Nothing);
  return root;
}

// The words of the candidates, blank-separated, then "| hint" when one is set.
std::string Words(const Completion& c) {
  std::string out;
  for (const auto& candidate : c.candidates) out += (out.empty() ? "" : " ") + candidate.word;
  if (!c.hint.empty()) out += (out.empty() ? "| " : " | ") + c.hint;
  return out;
}

TEST(Complete, ReadsTheLineAsDispatchDoes) {
  Command root = Tree();
  const std::vector<std::string> get = {"ops", "forgejo", "issue", "get"};
  auto at = [&](std::vector<std::string> rest) {
    std::vector<std::string> words = get;
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
  };
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      // Groups: visible children by prefix; the root's own flags.
      {{}, "ops"},
      {{""}, "ops"},
      {{"o"}, "ops"},
      {{"ops", "forgejo", "iss"}, "issue issue-comment"},
      {{"ops", "forgejo", "issue", ""}, "get delete"},
      {{"ops", "forgejo", "issue", "s"}, ""},
      {{"ops", "forgejo", "issue", "de"}, "delete"},
      {{"-"}, "--help --version"},
      {{"ops", "--"}, "--help"},
      // Unknown words, flags where no command reads them, help and version:
      // the line runs nothing, so nothing completes.
      {{"nope", ""}, ""},
      {{"ops", "nope", ""}, ""},
      {{"ops", "--help", ""}, ""},
      {{"--version", ""}, ""},
      {{"ops", "--bogus", ""}, ""},
      {at({"--bogus", ""}), ""},
      {at({"-h", "--"}), ""},
      {at({"-x", ""}), ""},
      // Flags of the leaf; a scalar flag given once is not offered again.
      {at({"--"}), "--dry-run --output --labels --state --help"},
      {at({"-"}), "--dry-run --output --labels --state --help"},
      {at({"o", "--out"}), "--output"},
      {at({"--output", "json", "--labels", "a", "--"}), "--dry-run --labels --state --help"},
      {at({"--output=json", "--o"}), ""},
      // Values of a flag with choices, in both spellings; none for the others.
      {at({"--output", ""}), "yaml yaml-stream json"},
      {at({"--output", "yaml"}), "yaml yaml-stream"},
      {at({"--output="}), "--output=yaml --output=yaml-stream --output=json"},
      {at({"--output=j"}), "--output=json"},
      {at({"--output", "--"}), ""},
      {at({"--state", ""}), ""},
      {at({"--state=", ""}), "| <owner>"},
      {at({"--dry-run=", ""}), "| <owner>"},
      {at({"--bogus="}), ""},
      // Positional arguments complete to nothing but name themselves.
      {at({""}), "| <owner>"},
      {at({"o", "--output", "json", "r", ""}), "| <index>"},
      {at({"o", "r", "1", ""}), ""},
      {at({"--dry-run", "o", ""}), "| <repo>"},
      // After "--" everything is positional.
      {at({"--", "--out"}), "| <owner>"},
      {at({"--", "o", "-"}), "| <repo>"},
      // Hidden and denied leaves: the hidden one runs but is never offered.
      {{"ops", "forgejo", "issue", "secret", ""}, ""},
      {{"ops", "forgejo", "issue", "delete", "-"}, "--help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Words(Complete(root, c.words)), c.want) << "[" << JoinPath(c.words) << "]";
  }
}

TEST(Complete, DescriptionsAreOneBoundedLine) {
  Command root = Tree();
  Completion forge = Complete(root, {"ops", "forgejo", ""});
  ASSERT_EQ(Words(forge), "issue issue-comment describe");
  EXPECT_EQ(forge.candidates[0].description, "issue operations");
  EXPECT_EQ(forge.candidates[1].description, "comment operations");
  EXPECT_EQ(forge.candidates[2].description, std::string(160, 'x') + "...");
  Completion flags = Complete(root, {"ops", "forgejo", "issue", "get", "--st"});
  ASSERT_EQ(flags.candidates.size(), 1u);
  EXPECT_EQ(flags.candidates[0].description, "first line");
  EXPECT_EQ(Complete(root, {"ops", "forgejo", "issue", "get", "--output", "j"}).candidates[0].description, "");
}

TEST(Complete, AnswerIsOneCandidateALineOrTheHint) {
  Command root = Tree();
  EXPECT_EQ(FormatCompletion(Complete(root, {"ops", "forgejo", "issue", "get", "--o"})),
            "--output\toutput format\n");
  EXPECT_EQ(FormatCompletion(Complete(root, {"ops", "forgejo", "issue", "get", "--output", "y"})),
            "yaml\nyaml-stream\n");
  EXPECT_EQ(FormatCompletion(Complete(root, {"ops", "forgejo", "issue", "get", "o", ""})), "\t<repo>\n");
  EXPECT_EQ(FormatCompletion(Complete(root, {"nope"})), "");
}

TEST(CompletionScript, EachShellNamesTheProgramAndAsksIt) {
  for (std::string_view shell : kCompletionShells) {
    auto script = CompletionScript(shell, "my-prog");
    ASSERT_TRUE(script) << shell;
    EXPECT_EQ(script->find("@PROGRAM@"), std::string::npos) << shell;
    EXPECT_EQ(script->find("@FUNCTION@"), std::string::npos) << shell;
    EXPECT_NE(script->find(" __complete "), std::string::npos) << shell;
  }
  EXPECT_NE(CompletionScript("bash", "my-prog")->find("complete -F _my_prog_complete my-prog\n"), std::string::npos);
  EXPECT_NE(CompletionScript("zsh", "my-prog")->find("compdef _my-prog my-prog\n"), std::string::npos);
  EXPECT_NE(CompletionScript("fish", "my-prog")->find("complete -c my-prog -f"), std::string::npos);
  auto none = CompletionScript("tcsh", "my-prog");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no completion script for shell \"tcsh\" (want bash | zsh | fish)");
}

TEST(CompletionScript, TheCommandPrintsItAndSaysHowToInstallIt) {
  Command root("my-prog");
  root.AddCommand(CompletionCommand("my-prog"));
  std::ostringstream out, err;
  ASSERT_TRUE(Dispatch(root, {"my-prog", "completion", "zsh"}, Context::Background(), out, err));
  EXPECT_EQ(out.str(), *CompletionScript("zsh", "my-prog"));
  out.str("");
  ASSERT_TRUE(Dispatch(root, {"my-prog", "completion"}, Context::Background(), out, err));
  EXPECT_NE(out.str().find("   bash   print the bash completion script\n"), std::string::npos) << out.str();
  out.str("");
  ASSERT_TRUE(Dispatch(root, {"my-prog", "completion", "bash", "--help"}, Context::Background(), out, err));
  EXPECT_NE(out.str().find("echo 'source <(my-prog completion bash)' >> ~/.bashrc\n"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace ostrel::cli
