// Completion of the built program over its embedded surfaces: the hidden
// __complete command, run as a shell would run it, and each completion script
// loaded into the shells installed here.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::app {
namespace {

// The candidates' words, blank-separated; a line that only names the
// argument due reads "| <name>".
std::string Words(const std::string& answer) {
  std::string out;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    std::string word = line.starts_with('\t') ? "| " + line.substr(1) : line.substr(0, line.find('\t'));
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The program's folder first on PATH, so the scripts find it by name.
std::map<std::string, std::string> ShellEnv(const std::string& home) {
  auto env = test::BaseEnv(home);
  std::string program = test::ProgramPath();
  env["PATH"] = program.substr(0, program.rfind('/')) + ":" + env["PATH"];
  return env;
}

class Completion : public ::testing::Test {
 protected:
  test::ProcessResult Complete(const std::vector<std::string>& words, const std::string& home) const {
    test::ProcessOptions options;
    options.argv = {test::ProgramPath(), "__complete"};
    options.argv.insert(options.argv.end(), words.begin(), words.end());
    options.env = test::BaseEnv(home);
    options.cwd = home_.path();
    return test::RunProcess(options);
  }

  // Runs a shell with the program on PATH; start_error is set when the shell
  // is not installed.
  test::ProcessResult Shell(const std::vector<std::string>& argv) const {
    test::ProcessOptions options;
    options.argv = argv;
    options.env = ShellEnv(home_.path());
    options.cwd = home_.path();
    return test::RunProcess(options);
  }

  test::TempDir home_;
};

TEST_F(Completion, CompletesTheEmbeddedSurfacesAndRunsNoVerb) {
  const std::vector<std::string> list = {"ops", "forgejo", "issue", "list"};
  auto at = [](std::vector<std::string> head, std::vector<std::string> rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  };
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      // The empty line, partial groups and leaves; hidden __complete is not offered.
      {{""}, "completion mcp ops"},
      {{}, "completion mcp ops"},
      {{"ops", ""}, "forgejo signoz"},
      {{"ops", "forgejo", "iss"}, "issue issue-comment issue-label"},
      {{"ops", "forgejo", "issue", "li"}, "list list-all"},
      {{"ops", "signoz", "da"}, "dashboard"},
      {{"completion", ""}, "bash zsh fish"},
      // The action group, and actions mounted in place of a resource's verb.
      {{"ops", "forgejo", "ac"}, "action"},
      {{"ops", "forgejo", "action", ""}, "move-issue"},
      {{"ops", "forgejo", "action", "move-issue", "--d"}, "--dry-run"},
      {{"ops", "forgejo", "issue", "list-all", "--st"}, "--state"},
      // A denied verb exists and refuses when run: it completes.
      {{"ops", "forgejo", "issue", "del"}, "delete"},
      {{"ops", "forgejo", "issue", "delete", "-"}, "--help"},
      // Flags after a leaf and the values of --output.
      {at(list, {"--out"}), "--output"},
      {at(list, {"--dry"}), "--dry-run"},
      {at(list, {"--output", ""}), "yaml yaml-stream json text table"},
      {at(list, {"--output", "y"}), "yaml yaml-stream"},
      {at(list, {"--output=t"}), "--output=text --output=table"},
      {at({"ops", "forgejo", "issue", "list-all"}, {"--output", "j"}), "json"},
      // Positional arguments: no candidates, the name of the one due.
      {at(list, {""}), "| <owner>"},
      {at(list, {"ostrel-app", "--state", "open", ""}), "| <repo>"},
      {at(list, {"ostrel-app", "app", ""}), ""},
      // After "--" every word is positional.
      {at(list, {"--", "--out"}), "| <owner>"},
      // Unknown words and lines that cannot run complete to nothing.
      {{"nope"}, ""},
      {{"ops", "nope", ""}, ""},
      {{"ops", "forgejo", "nope", ""}, ""},
      {{"__complete", ""}, ""},
      {at(list, {"--bogus", "--out"}), ""},
      {at(list, {"--state", ""}), ""},
  };
  for (const auto& c : cases) {
    auto r = Complete(c.words, home_.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Words(r.out), c.want) << "[" << testing::PrintToString(c.words) << "]";
  }
  // Descriptions ride along for the shells that show them.
  EXPECT_EQ(Complete(at(list, {"--out"}), home_.path()).out,
            "--output\toutput format: yaml | yaml-stream | json | text | table\n");
  // No audit log was set up, not even the empty one help leaves behind.
  EXPECT_FALSE(Exists(home_.Join(".trelk")));
}

TEST_F(Completion, AnswersWhereTheAuditLogCannotBeSetUp) {
  home_.WriteFile("plain", "x");
  auto r = Complete({"ops", "forgejo", "iss"}, home_.Join("plain"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Words(r.out), "issue issue-comment issue-label");
}

// bash: the completion function called as readline would, with COMP_WORDS and
// COMP_CWORD set, and COMPREPLY read back.
TEST_F(Completion, BashScript) {
  const char* script = R"(
source <(ostrel-kdl-write completion bash) || exit 3
t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(x); _ostrel_kdl_write_complete; echo "${COMPREPLY[*]}"; }
t ostrel-kdl-write ops forgejo iss
t ostrel-kdl-write ops forgejo issue list --out
t ostrel-kdl-write ops forgejo issue list --output = j
t ostrel-kdl-write ops forgejo issue list --output =
t ostrel-kdl-write ops forgejo issue list ''
t ostrel-kdl-write nope ''
)";
  auto r = Shell({"bash", "--norc", "--noprofile", "-c", script});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "issue issue-comment issue-label\n"
            "--output\n"
            // Bash split "--output=j" at "=" and replaces only what follows it.
            "json\n"
            "yaml yaml-stream json text table\n"
            "\n"
            "\n");
}

// zsh: completion functions only run inside the line editor, so the
// completion system's own functions are stood in for; each prints what it
// was handed.
TEST_F(Completion, ZshScript) {
  const char* script = R"(
compdef() { :; }
_describe() { local name=${@[-1]}; print -rl -- "${(@P)name}"; }
_message() { print -r -- "message ${@[-1]}"; }
source <(ostrel-kdl-write completion zsh) || exit 3
t() { words=("$@"); CURRENT=$#words; PREFIX=$words[-1]; _ostrel-kdl-write; }
t ostrel-kdl-write ops forgejo iss
t ostrel-kdl-write ops forgejo issue list --out
t ostrel-kdl-write ops forgejo issue list ''
:
)";
  auto r = Shell({"zsh", "-f", "-c", script});
  if (!r.start_error.empty()) GTEST_SKIP() << "zsh is not installed";
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "issue:issue operations\n"
            "issue-comment:issue-comment operations\n"
            "issue-label:issue-label operations\n"
            "--output:output format: yaml | yaml-stream | json | text | table\n"
            "message <owner>\n");
}

// fish: its own "complete -C" completes a command line as Tab would.
TEST_F(Completion, FishScript) {
  const char* script = R"(
ostrel-kdl-write completion fish | source; or exit 3
complete -C 'ostrel-kdl-write ops forgejo iss'
printf '%s\n' --
complete -C 'ostrel-kdl-write ops forgejo issue list --out'
)";
  // (fish's own echo takes a lone "--" for the end of its options and
  // prints an empty line.)
  auto r = Shell({"fish", "-c", script});
  if (!r.start_error.empty()) GTEST_SKIP() << "fish is not installed";
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::ranges::sort(lines);
  EXPECT_THAT(lines, ::testing::ElementsAre("--", "--output\toutput format: yaml | yaml-stream | json | text | table",
                                            "issue\tissue operations", "issue-comment\tissue-comment operations",
                                            "issue-label\tissue-label operations"));
}

}  // namespace
}  // namespace ostrel::app
