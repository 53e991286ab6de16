#include "guard/audit_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "guard/coded_error.h"
#include "guard/uuid.h"
#include "guard_test_env.h"
#include "support/temp_dir.h"

namespace ostrel::guard {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(UUIDv7, LayoutFromKnownBytes) {
  std::array<uint8_t, 16> bytes;
  bytes.fill(0xff);
  // 2026-12-14T11:20:31.123Z
  EXPECT_EQ(FormatUUIDv7(bytes, 1797247231123), "01a27448-6493-7fff-bfff-ffffffffffff");
}

TEST(UUIDv7, FreshIdsCarryTimeVersionAndVariant) {
  auto t = sys_days(2026y / 12 / 14) + 11h + 20min + 31s + 123ms;
  int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%012llx", static_cast<long long>(ms));
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = NewUUIDv7(t).value();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(id.substr(0, 8) + id.substr(9, 4), hex);
    EXPECT_EQ(id[14], '7');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

class AuditWriterTest : public ::testing::Test {
 protected:
  WriterOptions Options() {
    WriterOptions o;
    o.path = dir_.Join("audit/deeper/acme-tools.jsonl");
    o.now = [this] { return now_; };
    o.env = &env_;
    return o;
  }
  system_clock::time_point now_ = sys_days(2026y / 12 / 14) + 11h + 20min + 31s + 123ms;
  test::TempDir dir_;
  MapEnvironment env_;
};

TEST_F(AuditWriterTest, PreflightCreatesDirectoryAndFile) {
  Writer w(Options());
  ASSERT_TRUE(w.Preflight());
  EXPECT_EQ(ModeOf(w.Path()), 0600u);
  EXPECT_EQ(ModeOf(dir_.Join("audit/deeper")), 0700u);
  EXPECT_EQ(ModeOf(dir_.Join("audit")), 0700u);
  EXPECT_EQ(test::ReadFileOrEmpty(w.Path()), "");
}

TEST_F(AuditWriterTest, PreflightFailures) {
  Writer unset(WriterOptions{});
  auto err = unset.Preflight();
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Is(ErrPathUnset()));
  EXPECT_EQ(err.error().Text(), "audit: log path not configured");
  EXPECT_TRUE(unset.Append(Record{}).error().Is(ErrPathUnset()));

  dir_.WriteFile("audit", "a file, not a directory");
  Writer blocked(Options());
  err = blocked.Preflight();
  ASSERT_FALSE(err);
  std::string dir = dir_.Join("audit/deeper");
  EXPECT_EQ(err.error().Text(), "audit: mkdir " + dir + ": mkdir " + dir_.Join("audit") + ": Not a directory");

  WriterOptions on_dir = Options();
  on_dir.path = dir_.path();
  err = Writer(on_dir).Preflight();
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Text(), "audit: open " + dir_.path() + ": open " + dir_.path() + ": Is a directory");
}

// The log and its directory are never reached through a link, nor kept in a
// directory of another user: start-up stops (exit status 2) before a line
// could go where a planted link points.
TEST_F(AuditWriterTest, PreflightRefusesLinksAndDirectoriesOfOthers) {
  const std::string dir = dir_.Join("audit/deeper"), elsewhere = dir_.Join("elsewhere");
  const std::string kDirRule = "; the audit log is kept only in a real directory owned by this user";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string message;
  };
  std::vector<Case> cases = {
      {"linked directory",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directories(dir_.Join("audit"));
         fs::create_directory_symlink(elsewhere, dir);
       },
       "audit: " + dir + " is a symbolic link" + kDirRule},
      {"dangling directory link",
       [&] {
         fs::create_directories(dir_.Join("audit"));
         fs::create_directory_symlink(elsewhere, dir);
       },
       "audit: " + dir + " is a symbolic link" + kDirRule},
      {"linked file",
       [&] {
         dir_.WriteFile("elsewhere/precious", "keep\n");
         fs::create_directories(dir);
         fs::create_symlink(dir_.Join("elsewhere/precious"), dir + "/acme-tools.jsonl");
       },
       "audit: open " + dir + "/acme-tools.jsonl: open " + dir +
           "/acme-tools.jsonl: a symbolic link, which the log is never written through"},
  };
  // Only root can give a directory to another user.
  if (geteuid() == 0) {
    cases.push_back({"directory of another user",
                     [&] {
                       fs::create_directories(dir);
                       ASSERT_EQ(chown(dir.c_str(), 4321, 4321), 0);
                     },
                     "audit: " + dir + " belongs to uid 4321, not to this user (uid 0)" + kDirRule});
  }
  for (const auto& c : cases) {
    fs::remove_all(dir_.Join("audit"));
    fs::remove_all(elsewhere);
    c.plant();
    Writer w(Options());
    auto err = w.Preflight();
    ASSERT_FALSE(err) << c.what;
    EXPECT_EQ(err.error().Text(), c.message) << c.what;
    EXPECT_FALSE(w.Append(Record{})) << c.what;
    // Nothing was created or written where a link points.
    std::vector<std::string> there;
    if (fs::exists(elsewhere)) {
      for (const auto& e : fs::recursive_directory_iterator(elsewhere)) there.push_back(e.path().filename());
    }
    if (there.empty()) continue;
    EXPECT_EQ(there, std::vector<std::string>{"precious"}) << c.what;
    EXPECT_EQ(test::ReadFileOrEmpty(elsewhere + "/precious"), "keep\n") << c.what;
  }
}

// A writer that lives long (an MCP server) checks the directory when it opens
// the path, not at every line: a link planted after the first line is found
// when the path no longer names the open file, before anything is opened
// through it.
TEST_F(AuditWriterTest, ALinkPlantedAfterTheFirstLineTakesNoLine) {
  const std::string dir = dir_.Join("audit/deeper"), elsewhere = dir_.Join("elsewhere");
  Writer w(Options());
  ASSERT_TRUE(w.Append(Record{}));
  ASSERT_TRUE(w.Append(Record{}));
  fs::rename(dir, dir_.Join("audit/moved"));
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, dir);
  auto err = w.Append(Record{});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Text(), "audit: " + dir + " is a symbolic link" +
                                    "; the audit log is kept only in a real directory owned by this user");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(testenv::ReadLines(dir_.Join("audit/moved/acme-tools.jsonl")).size(), 2u);
}

TEST_F(AuditWriterTest, AppendFillsTimeAndIdOnlyWhenEmpty) {
  Writer w(Options());
  Record r;
  r.decision = "reject";
  r.verb = "v";
  ASSERT_TRUE(w.Append(r));
  r.id = "given";
  r.timestamp = 42;
  ASSERT_TRUE(w.Append(r));
  auto lines = testenv::ReadLines(w.Path());
  ASSERT_EQ(lines.size(), 2u);
  auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["ts"], 1797247231);
  EXPECT_EQ(first["id"].get<std::string>().substr(0, 13), "01a27448-6493");
  EXPECT_EQ(lines[1], R"({"id":"given","ts":42,"decision":"reject","verb":"v","argv":null,"exit_code":0})");
}

TEST_F(AuditWriterTest, OversizeLineRefusedWithPath) {
  WriterOptions o = Options();
  o.max_bytes = 50;
  Writer w(o);
  Record r;
  r.error = std::string(100, 'x');
  auto err = w.Append(r);
  ASSERT_FALSE(err);
  const std::string text = err.error().Text();
  EXPECT_EQ(text.rfind("audit: write " + w.Path() + ": write length ", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with(" exceeds maximum file size 50")) << text;
  EXPECT_FALSE(fs::exists(w.Path()));
}

TEST_F(AuditWriterTest, DefaultLimitIs100MiB) {
  EXPECT_EQ(Writer(Options()).MaxBytes(), 100 * 1024 * 1024);
  WriterOptions o = Options();
  o.max_size_mb = 3;
  EXPECT_EQ(Writer(o).MaxBytes(), 3 * 1024 * 1024);
}

TEST_F(AuditWriterTest, RotationKeepsEveryRecord) {
  WriterOptions o = Options();
  o.max_bytes = 1000;
  Writer w(o);
  for (int i = 0; i < 30; ++i) {
    Record r;
    r.verb = "verb." + std::to_string(i);
    now_ += 1ms;
    ASSERT_TRUE(w.Append(r));
  }
  std::set<std::string> verbs;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_.Join("audit/deeper"))) {
    ++files;
    EXPECT_LE(fs::file_size(e.path()), 1000u);
    for (const auto& line : testenv::ReadLines(e.path())) verbs.insert(nlohmann::json::parse(line)["verb"]);
  }
  EXPECT_GT(files, 1);
  EXPECT_EQ(verbs.size(), 30u);
}

// Children append through writers of their own; with `max_bytes` small, they
// also rotate under each other.
void AppendFromManyProcesses(const WriterOptions& options, int processes, int lines_each) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Writer w(options);
      int failures = 0;
      for (int i = 0; i < lines_each; ++i) {
        Record r;
        r.decision = "accept";
        r.verb = "p" + std::to_string(p) + "." + std::to_string(i);
        r.argv = std::vector<std::string>{"ostrel-kdl-write", std::string(40 + i, 'a' + p % 26)};
        if (!w.Append(r)) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

std::set<std::string> VerbsInDir(const std::string& dir, size_t& lines) {
  std::set<std::string> verbs;
  lines = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    for (const auto& line : testenv::ReadLines(e.path())) {
      ++lines;
      auto parsed = nlohmann::json::parse(line, nullptr, false);
      EXPECT_TRUE(parsed.is_object()) << line;
      if (parsed.is_object()) verbs.insert(parsed["verb"].get<std::string>());
    }
  }
  return verbs;
}

TEST_F(AuditWriterTest, ManyProcessesAppendWithoutLosingOrTearingLines) {
  WriterOptions o = Options();
  o.now = nullptr;
  AppendFromManyProcesses(o, 60, 20);
  size_t lines = 0;
  auto verbs = VerbsInDir(dir_.Join("audit/deeper"), lines);
  EXPECT_EQ(lines, 1200u);
  EXPECT_EQ(verbs.size(), 1200u);
}

TEST_F(AuditWriterTest, ManyProcessesRotatingAtOnceLoseNothing) {
  WriterOptions o = Options();
  o.now = nullptr;
  o.max_bytes = 8 * 1024;
  AppendFromManyProcesses(o, 50, 20);
  size_t lines = 0;
  auto verbs = VerbsInDir(dir_.Join("audit/deeper"), lines);
  EXPECT_EQ(lines, 1000u);
  EXPECT_EQ(verbs.size(), 1000u);
}

TEST_F(AuditWriterTest, WrapHookCompletesAndAppends) {
  env_.Set("CLAUDE_SESSION_ID", "sess-1");
  Writer w(Options());
  Record base;
  base.verb = "forgejo.issue.get";
  base.argv = std::vector<std::string>{"ostrel-kdl-write", "ops"};
  base.repo_root = "/repo";
  base.cwd_subprocess = "/repo/sub";
  Status got = w.WrapHook(
      Context::Background(),
      [this](const Context&) -> Status {
        now_ += 1500ms + 900us;
        return {};
      },
      nullptr, base);
  ASSERT_TRUE(got);
  auto lines = testenv::ReadLines(w.Path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testenv::Keys(lines[0]),
            (std::vector<std::string>{"id", "ts", "decision", "verb", "argv", "exit_code", "duration_ms", "repo_root",
                                      "cwd_subprocess", "session_id"}));
  auto line = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(line["decision"], "accept");
  EXPECT_EQ(line["exit_code"], 0);
  EXPECT_EQ(line["duration_ms"], 1500);
  EXPECT_EQ(line["session_id"], "sess-1");
  EXPECT_EQ(line["ts"], 1797247232);  // when the line is written, after the action
}

TEST_F(AuditWriterTest, WrapHookTimesOnTheRealClockByDefault) {
  WriterOptions o = Options();
  o.now = nullptr;
  Writer w(o);
  ASSERT_TRUE(w.WrapHook(
      Context::Background(),
      [](const Context&) -> Status {
        std::this_thread::sleep_for(30ms);
        return {};
      },
      nullptr, Record{}));
  auto line = nlohmann::json::parse(testenv::ReadLines(w.Path()).at(0));
  EXPECT_GE(line["duration_ms"].get<int>(), 30);
  EXPECT_LT(line["duration_ms"].get<int>(), 5000);
}

TEST_F(AuditWriterTest, WrapHookFailureIsAcceptWithExitCodeOne) {
  Writer w(Options());
  Error coded = NewCoded(code::kUserError, kind::kUserError, Error::New("expected 3 args, got 1"), "hint");
  Record seen_by_hook;
  Status got = w.WrapHook(
      Context::Background(), [&](const Context&) -> Status { return Fail(coded); },
      [&](Record& r) {
        r.cache = "hit";
        seen_by_hook = r;
      },
      Record{});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(coded));
  EXPECT_EQ(seen_by_hook.exit_code, 1);
  auto lines = testenv::ReadLines(w.Path());
  ASSERT_EQ(lines.size(), 1u);
  auto line = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(line["decision"], "accept");
  EXPECT_EQ(line["exit_code"], 1);
  EXPECT_EQ(line["error"], "expected 3 args, got 1");
  EXPECT_EQ(line["cache"], "hit");
  EXPECT_FALSE(line.contains("duration_ms"));  // under a millisecond
  EXPECT_FALSE(line.contains("session_id"));
}

TEST_F(AuditWriterTest, WrapHookAppendFailureGoesToStderrOnly) {
  WriterOptions o = Options();
  o.max_bytes = 10;
  Writer w(o);
  ::testing::internal::CaptureStderr();
  Status got = w.WrapHook(Context::Background(), [](const Context&) -> Status { return {}; }, nullptr, Record{});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(got);
  EXPECT_EQ(err.rfind("audit: write " + w.Path() + ": write length ", 0), 0u) << err;
}

}  // namespace
}  // namespace ostrel::guard
