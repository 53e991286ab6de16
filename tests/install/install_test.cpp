// The install rules: this build tree installed into a temporary prefix with
// `cmake --install`, and the installed programs run from there.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>

#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

// Every file under `root` (directories left out), relative to it.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) out.insert(std::filesystem::relative(entry.path(), root).string());
  }
  return out;
}

class Install : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> argv) const {
    ProcessOptions options;
    options.argv = std::move(argv);
    options.env = BaseEnv(home_.path());
    options.cwd = home_.path();
    options.timeout = std::chrono::minutes(2);
    return RunProcess(options);
  }

  std::string Installed(const std::string& relative) const { return prefix_.Join(relative); }

  TempDir prefix_;
  TempDir home_;
};

TEST_F(Install, IntoATemporaryPrefix) {
  auto install = Run({OSTREL_CMAKE, "--install", OSTREL_BINARY_DIR, "--prefix", prefix_.path()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  const std::string bash = "share/bash-completion/completions/ostrel-kdl-write";
  const std::string zsh = "share/zsh/site-functions/_ostrel-kdl-write";
  const std::string fish = "share/fish/vendor_completions.d/ostrel-kdl-write.fish";
  const std::string readme = "share/doc/ostrel-kdl-write/README.md";
  const std::string copyright = "share/doc/ostrel-kdl-write/copyright";
  const std::string changelog = "share/doc/ostrel-kdl-write/changelog.gz";
  const std::string manual = "share/man/man1/ostrel-kdl-write.1.gz";
  const std::string loomwright_manual = "share/man/man1/loomwright.1.gz";
  // The programs, their manual pages, the completions and the documents;
  // nothing the tests need.
  EXPECT_EQ(FilesUnder(prefix_.path()),
            (std::set<std::string>{"bin/ostrel-kdl-write", "bin/loomwright", bash, zsh, fish, readme, copyright,
                                   changelog, manual, loomwright_manual}));

  const std::string program = Installed("bin/ostrel-kdl-write");
  auto version = Run({program, "--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "ostrel-kdl-write version " OSTREL_VERSION "\n");

  // The installed program carries the build's surfaces: the same reference
  // as the program in the build tree.
  auto describe = Run({program, "ops", "forgejo", "describe"});
  EXPECT_EQ(describe.exit_code, 0) << describe.err;
  EXPECT_THAT(describe.out, ::testing::StartsWith("# ostrel-kdl-write ops forgejo\n"));
  EXPECT_EQ(describe.out, Run({ProgramPath(), "ops", "forgejo", "describe"}).out);

  auto loomwright = Run({Installed("bin/loomwright"), "--help"});
  EXPECT_EQ(loomwright.exit_code, 0) << loomwright.err;
  EXPECT_THAT(loomwright.out, ::testing::HasSubstr("loomwright <command>"));

  // Each completion file is what the program prints for its shell; zsh
  // autoloads a file from site-functions only when it opens with #compdef.
  struct Case {
    std::string shell, file, first_line;
  } cases[] = {
      {"bash", bash, "# bash completion for ostrel-kdl-write"},
      {"zsh", zsh, "#compdef ostrel-kdl-write"},
      {"fish", fish, "# fish completion for ostrel-kdl-write"},
  };
  for (const auto& c : cases) {
    auto script = Run({program, "completion", c.shell});
    EXPECT_EQ(script.exit_code, 0) << c.shell << ": " << script.err;
    std::string installed = ReadFileOrEmpty(Installed(c.file));
    EXPECT_THAT(installed, ::testing::StartsWith(c.first_line + "\n")) << c.file;
    EXPECT_EQ(installed, script.out) << c.file;
  }

  EXPECT_EQ(ReadFileOrEmpty(Installed(readme)), ReadFileOrEmpty(OSTREL_SOURCE_DIR "/README.md"));
  EXPECT_EQ(ReadFileOrEmpty(Installed(copyright)), ReadFileOrEmpty(OSTREL_SOURCE_DIR "/packaging/copyright"));
  // The changelog's one entry is this build, in the version Debian reads.
  auto entry = Run({"gzip", "-dc", Installed(changelog)});
  EXPECT_EQ(entry.exit_code, 0) << entry.err;
  EXPECT_THAT(entry.out, ::testing::StartsWith("ostrel-kdl-write (" + std::string(OSTREL_VERSION).substr(1) +
                                               ") unstable; urgency=medium\n"));
}

// Each manual page is written from the program's own help, under the name
// and synopsis of its include file (the package test has lintian read them).
TEST_F(Install, ManualPagesFromTheProgramsHelp) {
  auto install = Run({OSTREL_CMAKE, "--install", OSTREL_BINARY_DIR, "--prefix", prefix_.path()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  struct Case {
    std::string program, name_line, from_help;
  } cases[] = {
      {"ostrel-kdl-write", "ostrel-kdl-write \\- guarded command-line front end to HTTP APIs",
       "serve the mounted surfaces as MCP tools"},
      {"loomwright", "loomwright \\- check policy files against their API descriptions",
       "mount a trelkfile on its API description"},
  };
  for (const auto& c : cases) {
    const std::string page = Installed("share/man/man1/" + c.program + ".1.gz");
    auto roff = Run({"gzip", "-dc", page});
    ASSERT_EQ(roff.exit_code, 0) << c.program << ": " << roff.err;
    EXPECT_THAT(roff.out, ::testing::HasSubstr(".SH NAME\n" + c.name_line + "\n.SH SYNOPSIS\n")) << roff.out;
    EXPECT_THAT(roff.out, ::testing::HasSubstr(c.from_help)) << roff.out;
    EXPECT_THAT(roff.out, ::testing::HasSubstr("show help")) << roff.out;
    EXPECT_THAT(roff.out, ::testing::HasSubstr(std::string(" \"") + c.program + " " OSTREL_VERSION "\" "))
        << roff.out;
    // The help's own NAME and USAGE paragraphs are the page's NAME and SYNOPSIS.
    EXPECT_THAT(roff.out, ::testing::Not(::testing::HasSubstr("NAME:"))) << roff.out;
    EXPECT_THAT(roff.out, ::testing::Not(::testing::HasSubstr("USAGE:"))) << roff.out;
  }
}

}  // namespace
}  // namespace ostrel::test
