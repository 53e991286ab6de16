// The audit log keeps a line for every request that went out, and only whole
// lines: an output that was closed, SIGTERM or Ctrl-C while a reply is
// awaited, links planted at the log or its directory, planted entries of the
// repository-root cache, and a write cut short as on a full disk.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "e2e_harness.h"
#include "local/ttl_cache.h"

namespace ostrel::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

constexpr const char* kGetVerb = "ostrel-kdl-write.ops.shop.item.get";

class AuditRobustness : public E2E {
 protected:
  test::ProcessOptions Options(const std::vector<std::string>& args) const {
    test::ProcessOptions o;
    o.argv = {OSTREL_E2E_PROGRAM};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = Env();
    o.cwd = home_.path();
    o.timeout = 20s;
    return o;
  }
};

// `| head -c 10` after the request went out: no SIGPIPE death, the run fails
// with the reason, and its line is written.
TEST_F(AuditRobustness, ClosedOutputFailsTheRunWhichKeepsItsLine) {
  server_.Handle("POST", "/items", Reply{201, {}, R"({"id":7,"title":"x"})"});
  auto o = Options({"ops", "shop", "item", "create", "--title", "x"});
  o.stdout_closed = true;
  auto r = test::RunProcess(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: write standard output: Broken pipe\n");
  EXPECT_EQ(server_.requests().size(), 1u);
  auto record = SingleAuditRecord();
  EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.shop.item.create");
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Str(record, "error"), "write standard output: Broken pipe");

  // Help runs no verb and writes no line, but its lost output fails it too.
  o.argv = {OSTREL_E2E_PROGRAM, "ops", "shop", "--help"};
  r = test::RunProcess(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: write standard output: Broken pipe\n");
  EXPECT_EQ(AuditLines().size(), 1u);
}

// The signal cancels the request; the line is written, and the process then
// ends by that signal.
TEST_F(AuditRobustness, SignalWhileAReplyIsAwaitedStillLeavesTheLine) {
  std::atomic<bool> arrived{false}, release{false};
  server_.Handle("GET", "/items/acme-1/slow", [&](const test::RecordedRequest&) {
    arrived = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
    return Reply{200, {}, "{}"};
  });
  for (int sig : {SIGTERM, SIGINT}) {
    arrived = false;
    release = false;
    fs::remove(AuditPath());
    auto o = Options({"ops", "shop", "item", "get", "acme-1", "slow"});
    o.send_signal = test::ProcessOptions::Signal{sig, [&] { return arrived.load(); }};
    auto start = std::chrono::steady_clock::now();
    auto r = test::RunProcess(o);
    auto took = std::chrono::steady_clock::now() - start;
    release = true;
    EXPECT_FALSE(r.timed_out) << sig;
    EXPECT_EQ(r.signal, sig) << r.err;
    EXPECT_LT(took, 5s) << sig;
    EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: ")) << sig;
    EXPECT_THAT(r.err, HasSubstr("context canceled")) << sig;
    auto record = SingleAuditRecord();
    EXPECT_EQ(Str(record, "verb"), kGetVerb) << sig;
    EXPECT_EQ(Num(record, "exit_code"), 1) << sig;
    EXPECT_THAT(Str(record, "error"), HasSubstr("context canceled")) << sig;
  }
}

// A link at the log or its directory stops start-up before anything is
// sent, and its target is neither written nor created.
TEST_F(AuditRobustness, PlantedLinksAtTheLogStopStartUp) {
  const std::string dir = home_.Join(".trelk/audit"), log = AuditPath();
  const std::string target = home_.Join("target"), elsewhere = home_.Join("elsewhere");
  const std::string kDirRule = "; the audit log is kept only in a real directory owned by this user\n";
  const std::string kLinkedLog = "ostrel-kdl-write: fatal: audit: open " + log + ": open " + log +
                                 ": a symbolic link, which the log is never written through\n";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string err;
  };
  const Case cases[] = {
      {"link to a file",
       [&] {
         home_.WriteFile("target", "precious\n");
         fs::create_directories(dir);
         fs::create_symlink(target, log);
       },
       kLinkedLog},
      {"dangling link",
       [&] {
         fs::create_directories(dir);
         fs::create_symlink(target, log);
       },
       kLinkedLog},
      {"linked directory",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directories(home_.Join(".trelk"));
         fs::create_directory_symlink(elsewhere, dir);
       },
       "ostrel-kdl-write: fatal: audit: " + dir + " is a symbolic link" + kDirRule},
  };
  for (const auto& c : cases) {
    fs::remove_all(home_.Join(".trelk"));
    fs::remove_all(target);
    fs::remove_all(elsewhere);
    c.plant();
    auto r = test::RunProcess(Options({"ops", "shop", "item", "get", "acme-1", "n"}));
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_TRUE(server_.requests().empty()) << c.what;
    EXPECT_EQ(test::ReadFileOrEmpty(target), fs::exists(target) ? "precious\n" : "") << c.what;
    EXPECT_EQ(fs::exists(target), std::string(c.what) == "link to a file") << c.what;
    EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere)) << c.what;
  }
}

// A repository-root entry anyone could have planted is read with a bound,
// only from a regular file, and used only when it holds a plausible root: no
// run hangs or slows down, and the line names the real root.
TEST_F(AuditRobustness, PlantedRepositoryRootEntriesAreNotTrusted) {
  const std::string repo = home_.Join("work");
  home_.WriteFile("work/README", "x");
  ASSERT_EQ(test::RunGit(home_.path(), repo, {"init", "-q"}).exit_code, 0);
  const local::Cache cache(home_.Join("cache/git-toplevel"), 1 << 20);
  const std::string entry = cache.KeyToPath(repo);
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"newline and quote", [&] { ASSERT_TRUE(cache.Set(repo, "/srv/fake\n{\"verb\":\"forged\"}", 300s)); }},
      {"420 MB entry",
       [&] {
         std::ofstream(entry).close();
         fs::resize_file(entry, uint64_t{420} << 20);
       }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    fs::remove(AuditPath());
    fs::create_directories(cache.Dir());
    fs::remove(entry);
    c.plant();
    auto o = Options({"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"});
    o.env.erase("GIT_CEILING_DIRECTORIES");
    o.cwd = repo;
    o.timeout = 10s;
    auto r = test::RunProcess(o);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(Str(SingleAuditRecord(), "repo_root"), repo) << c.what;
    EXPECT_EQ(cache.Get(repo), repo) << c.what;  // the entry was replaced
  }
}

// A write cut short (the file-size limit stands in for a full disk) is taken
// back: the log holds whole lines only, and the next run's line is whole.
TEST_F(AuditRobustness, ALineCutShortIsTakenBackAndTheNextOneIsWhole) {
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, "{}"});
  std::string whole;
  for (int i = 0; i < 400; ++i) whole += "{\"earlier\":" + std::to_string(i) + "}\n";
  struct Case {
    const char* what;
    uint64_t room;  // bytes the limit leaves for the line
    std::string cause;
  };
  const Case cases[] = {
      {"cut short", 100, "short write, 100 of "},
      {"no room at all", 0, "File too large"},
  };
  for (const auto& c : cases) {
    fs::remove_all(home_.Join(".trelk"));
    home_.WriteFile(".trelk/audit/_unrooted.jsonl", whole);
    auto o = Options({"ops", "shop", "item", "get", "acme-1", "n"});
    o.file_size_limit = whole.size() + c.room;
    auto r = test::RunProcess(o);
    EXPECT_EQ(r.signal, 0) << c.what;  // SIGXFSZ does not end the run
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;  // the verb's outcome stands
    EXPECT_THAT(r.err, StartsWith("audit: write " + AuditPath() + ": write " + AuditPath() + ": " + c.cause))
        << c.what;
    EXPECT_EQ(test::ReadFileOrEmpty(AuditPath()), whole) << c.what;

    r = test::RunProcess(Options({"ops", "shop", "item", "get", "acme-1", "n"}));
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    std::string after = test::ReadFileOrEmpty(AuditPath());
    ASSERT_TRUE(after.starts_with(whole)) << c.what;
    auto lines = Lines(after.substr(whole.size()));
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(Str(MustParse(lines[0]), "verb"), kGetVerb) << c.what;
    EXPECT_TRUE(after.ends_with("\n")) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::e2e
