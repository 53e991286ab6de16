#include "guard/exit_status.h"

#include <gtest/gtest.h>

#include "base/secret_mask.h"
#include "guard/audit_writer.h"
#include "guard/coded_error.h"
#include "local/repo_slug.h"
#include "support/temp_dir.h"

namespace ostrel::guard {
namespace {

TEST(ExitStatus, CodedErrorsPrintTheirCauseAndExitOne) {
  Error cause = Error::New("expected 3 args, got 1");
  for (int code : {1, 2, 3, 4, 5}) {
    for (const char* hint : {"", "supply exactly the path parameters this verb names"}) {
      Status failed = Fail(NewCoded(code, kind::kUserError, cause, hint));
      EXPECT_EQ(ExitStatusFor(failed), 1);
      EXPECT_EQ(FailureLine("ostrel-kdl-write", failed.error()), "ostrel-kdl-write: expected 3 args, got 1\n");
    }
  }
  EXPECT_EQ(ExitStatusFor(Status{}), 0);
  EXPECT_EQ(FatalLine("ostrel-kdl-write", Error::New("audit: log path not configured")),
            "ostrel-kdl-write: fatal: audit: log path not configured\n");
  EXPECT_EQ(kExitAuditSetup, 2);
}

// A run refused because its audit line could not be written ends with the
// status of an audit log that cannot be set up, however its error is wrapped.
TEST(ExitStatus, NoRoomForTheLineExitsTwo) {
  Error refused = Error::Wrap("audit: reserve room for the line in /x: File too large", ErrNoRoomForLine());
  EXPECT_EQ(ExitStatusFor(Fail(refused)), kExitAuditSetup);
  EXPECT_EQ(ExitStatusFor(Fail(NewCoded(code::kInternal, kind::kActionFailed, refused, ""))), kExitAuditSetup);
  EXPECT_EQ(ExitStatusFor(Fail(Error::New("audit: reserve room for the line in /x: File too large"))), kExitFailure);
}

// Error texts quote servers; on a terminal their controls are shown, not
// obeyed, while the lines of a multi-line body stay lines.
TEST(ExitStatus, LinesShowControlCharactersEscaped) {
  Error cause = Error::New("GET /x -> 500 Oops\x1b[2J: \x1b]0;owned\x07" "body\nline\ttwo\xc2\x9b" "1m\x7f");
  const std::string shown = "GET /x -> 500 Oops\\x1b[2J: \\x1b]0;owned\\x07body\nline\ttwo\\u009b1m\\x7f\n";
  EXPECT_EQ(FailureLine("ostrel-kdl-write", NewCoded(3, kind::kUpstreamFailed, cause, "")),
            "ostrel-kdl-write: " + shown);
  EXPECT_EQ(FatalLine("ostrel-kdl-write", cause), "ostrel-kdl-write: fatal: " + shown);
}

// A server may echo the credential it was sent; the line shows none of it,
// even where the credential holds a control character that escaping would
// otherwise have rewritten first.
TEST(ExitStatus, LinesMaskTheSecretsOfTheRun) {
  ProcessSecrets().Add("exit-status-tok");
  ProcessSecrets().Add("ctl\x1b-tok");
  Error cause = Error::New("GET /x -> 401 Unauthorized: Authorization: token exit-status-tok; X-Key: ctl\x1b-tok");
  const std::string shown = "GET /x -> 401 Unauthorized: Authorization: token <redacted>; X-Key: <redacted>\n";
  EXPECT_EQ(FailureLine("ostrel-kdl-write", NewCoded(3, kind::kUpstreamFailed, cause, "")),
            "ostrel-kdl-write: " + shown);
  EXPECT_EQ(FatalLine("ostrel-kdl-write", cause), "ostrel-kdl-write: fatal: " + shown);
}

TEST(ExitStatus, ProcessAuditWriterAtTheDefaultPath) {
  test::TempDir home;
  MapEnvironment env({{"HOME", home.path()}});
  auto writer = OpenProcessAuditWriter(env);
  ASSERT_TRUE(writer) << writer.error().Text();
  EXPECT_EQ((*writer)->Path(), home.path() + "/.trelk/audit/" + local::RepoAuditSlug() + ".jsonl");
  EXPECT_EQ(test::ReadFileOrEmpty((*writer)->Path()), "");
  EXPECT_EQ(&(*writer)->Env(), &env) << "its records read their session from the same environment";

  env.Unset("HOME");
  writer = OpenProcessAuditWriter(env);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().Text(), "resolve audit path: config: resolve home: $HOME is not defined");

  home.WriteFile("blocked/.trelk", "file in the way");
  env.Set("HOME", home.Join("blocked"));
  writer = OpenProcessAuditWriter(env);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().Text().rfind("audit: mkdir " + home.Join("blocked/.trelk/audit") + ": ", 0), 0u)
      << writer.error().Text();
}

}  // namespace
}  // namespace ostrel::guard
