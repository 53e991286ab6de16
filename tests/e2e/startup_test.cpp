// Start-up: the audit preflight, description sources, and the requests that
// run no verb (help, version, usage errors).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e_harness.h"
#include "json/encode.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Startup = E2E;

std::string Encoded(const json::Value& v) {
  auto text = json::Encode(v);
  return text ? *text : "<not encodable>";
}

TEST_F(Startup, VersionPrintsTheBuildVersion) {
  auto r = Run({"--version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ostrel-kdl-write version v0.0.0-e2e\n");
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(Startup, HelpListsEveryMountedSurfaceAndWritesNoAuditLine) {
  auto r = Run({"ops", "--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* surface : {"shop", "bear", "qp", "fetched"}) EXPECT_THAT(r.out, HasSubstr(surface));
  r = Run({"ops", "shop", "item", "create", "--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("--body-file <path> supplies the full JSON body instead of the body flags."));
  EXPECT_THAT(r.out, HasSubstr("Use --dry-run to print the resolved request without firing it."));
  EXPECT_THAT(r.out, HasSubstr("Authorized by: can create item\n"));
  // Parameter lines aligned on the longest label, --labels (body, []integer).
  EXPECT_THAT(r.out, HasSubstr("--labels (body, []integer)  optional  label ids\n"));
  EXPECT_THAT(r.out, HasSubstr("--price (body, number)      optional\n"));
  EXPECT_THAT(r.out, HasSubstr("--title (body, string)      required  item title\n"));
  r = Run({"ops", "shop", "item", "get", "--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Authorized by: can get item\n"));
  EXPECT_THAT(r.out, HasSubstr("Fetch one item.\n"));
  EXPECT_THAT(r.out, HasSubstr("<owner> (path, string)  required\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("--body-file")));
  r = Run({"ops", "shop", "--help"});
  EXPECT_THAT(r.out, HasSubstr("spec-driven ostrel-kdl-write ops shop verbs"));
  EXPECT_THAT(r.out, HasSubstr("print the mounted surface as a readable reference"));
  // The preflight created the log; no verb ran, so it stays empty.
  struct stat st {};
  ASSERT_EQ(::stat(AuditPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  ASSERT_EQ(::stat(home_.Join(".trelk/audit").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Startup, UsageErrorExitsOneWithoutAuditLine) {
  auto r = Run({"ops", "shop", "item", "get", "--bogus"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: unknown flag --bogus"));
  r = Run({"ops", "nosuch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(Startup, HomeThatIsAFileExitsTwoEvenForHelp) {
  home_.WriteFile("plain", "x");
  auto env = Env();
  env["HOME"] = home_.Join("plain");
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"--version"},
                                        {"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"}}) {
    auto r = RunWith(args, env);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: fatal: audit: mkdir " + home_.Join("plain/.trelk/audit") + ": "));
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

// Surfaces from embedded descriptions and override files are built while git
// names the audit log, but the audit preflight still comes first: its failure
// is the one reported, an override naming a FIFO without a writer is refused
// rather than waited on, and nothing is fetched before it.
TEST_F(Startup, AuditFailureComesBeforeMountFailuresFilesAndFetches) {
  home_.WriteFile("plain", "x");
  ASSERT_EQ(::mkfifo(home_.Join("fifo").c_str(), 0600), 0);
  auto badPolicy = Env();
  badPolicy["HOME"] = home_.Join("plain");
  badPolicy["OSTREL_E2E_SHOP_SPEC"] = Fixture("qp.json");  // shop's grants no longer resolve
  auto blockingFile = Env();
  blockingFile["HOME"] = home_.Join("plain");
  blockingFile["OSTREL_E2E_BEAR_SPEC"] = home_.Join("fifo");
  auto fetching = Env();
  fetching["HOME"] = home_.Join("plain");
  fetching.erase("OSTREL_E2E_FETCHED_SPEC");
  for (const auto& env : {badPolicy, blockingFile, fetching}) {
    auto r = RunWith({"--version"}, env);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: fatal: audit: mkdir "));
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

TEST_F(Startup, UnwritableAuditFileExitsTwo) {
  // A directory where the log file should be: open fails whatever the user.
  ASSERT_EQ(::mkdir(home_.Join(".trelk").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(home_.Join(".trelk/audit").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(AuditPath().c_str(), 0700), 0);
  auto r = Run({"--help"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: fatal: audit: open " + AuditPath() + ": "));
}

TEST_F(Startup, ReadOnlyHomeExitsTwo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  ASSERT_EQ(::chmod(home_.path().c_str(), 0500), 0);
  auto r = Run({"--help"});
  ::chmod(home_.path().c_str(), 0700);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: fatal: audit: mkdir "));
}

TEST_F(Startup, OverrideFileThatIsMissingStopsStartUp) {
  auto env = Env();
  env["OSTREL_E2E_BEAR_SPEC"] = home_.Join("missing.json");
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: resolve spec: open " + home_.Join("missing.json") + ": "));
  EXPECT_THAT(r.err, ::testing::EndsWith("o such file or directory\n"));
  EXPECT_EQ(Lines(r.err).size(), 1u);
  // Start-up failed before any verb: nothing audited.
  EXPECT_TRUE(AuditLines().empty());
}

// An override file that does not load gets no index: every run, the first
// and those after it, stops at start with the loader's own message, and
// nothing is kept for the file.
TEST_F(Startup, AnOverrideFileThatDoesNotLoadStopsEveryRun) {
  struct Case {
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {R"({"openapi":"3.0.3","paths":{}})", "specverb: spec has no paths"},
      {R"({"openapi":"3.0.3","paths":{"/items/{id}":{"get":{}}})",
       "specverb: unrecognized spec version (want swagger 2.x or openapi 3.x)"},
      {R"({"swagger":"2.0","paths":{"/items/{id}":{"get":{"operationId":"getItem","parameters":[)"
       R"({"name":"a","in":"body"},{"name":"b","in":"body"}]}}}})",
       "specverb: upgrade swagger 2.0 to openapi 3.x: GET /items/{id}: operation has more than one body parameter"},
  };
  auto env = Env();
  env["OSTREL_E2E_SHOP_SPEC"] = home_.Join("override.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    home_.WriteFile("override.json", c.description);
    for (int run = 0; run < 2; ++run) {
      auto r = RunWith({"ops", "shop", "item", "get", "acme-x", "y", "--dry-run"}, env);
      EXPECT_EQ(r.exit_code, 1) << run;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("ostrel-kdl-write: ") + c.message + "\n") << run;
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(home_.Join("cache/descriptions"), ec) || ec);
  }
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(Startup, OverrideFileReplacesTheEmbeddedDescription) {
  auto env = Env();
  // The query-param description has no items, so the shop grants no longer resolve.
  env["OSTREL_E2E_SHOP_SPEC"] = Fixture("qp.json");
  auto r = RunWith({"--version"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: specverb: cannot resolve \"get\" \"item\""));
  // Set to the empty string it counts as unset.
  env["OSTREL_E2E_SHOP_SPEC"] = "";
  r = RunWith({"--version"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// An override file is prepared once: later runs read its index from the
// cache directory, and only the operations they use. The index is that very
// file's: once the file holds something else, runs read what it holds now,
// whether it was changed in place (to the same length, its modification
// time set back) or replaced by another file.
TEST_F(Startup, AnOverrideFileIsPreparedOnceAndNeverReadThroughAStaleIndex) {
  auto env = Env();
  const std::string shop = test::ReadFileOrEmpty(Fixture("shop.json"));
  const std::string path = home_.Join("override.json");
  home_.WriteFile("override.json", shop);
  env["OSTREL_E2E_SHOP_SPEC"] = path;
  const std::vector<std::string> args = {"ops", "shop", "item", "get", "acme-x", "y", "--dry-run", "--output", "json"};
  auto urlOf = [&](const test::ProcessResult& r) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const json::Value plan = MustParse(r.out);
    const json::Value* url = plan.Find("url");
    return url != nullptr ? url->as_string() : std::string("<no url>");
  };
  const std::string base = "{base-url:env OSTREL_E2E_BASE_URL}";
  EXPECT_EQ(urlOf(RunWith(args, env)), base + "/items/acme-x/y");
  EXPECT_FALSE(std::filesystem::is_empty(home_.Join("cache/descriptions")));
  EXPECT_EQ(urlOf(RunWith(args, env)), base + "/items/acme-x/y");

  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string moved = shop;
  moved.replace(moved.find("\"/items/{owner}/{name}\""), 23, "\"/x/items/{owner}/{id}\"");
  {
    std::ofstream(path, std::ios::in | std::ios::out) << moved;  // in place: same inode, same length
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(urlOf(RunWith(args, env)), base + "/x/items/acme-x/y");
  EXPECT_EQ(urlOf(RunWith(args, env)), base + "/x/items/acme-x/y");

  home_.WriteFile("other.json", shop);
  ASSERT_EQ(std::rename(home_.Join("other.json").c_str(), path.c_str()), 0);
  EXPECT_EQ(urlOf(RunWith(args, env)), base + "/items/acme-x/y");
}

TEST_F(Startup, PairWithoutDescriptionFetchesTheFallback) {
  auto env = Env();
  env.erase("OSTREL_E2E_FETCHED_SPEC");
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  auto lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_EQ(lines[0],
            "ostrel-kdl-write: no embedded spec lock; fetching http://127.0.0.1:1/fetched.json (run 'loomwright lock')");
  EXPECT_THAT(lines[1], StartsWith("ostrel-kdl-write: resolve spec: "));
  EXPECT_THAT(lines[1], HasSubstr("127.0.0.1"));
  // The fetch is a request: it leaves its line, failed and without a status.
  auto record = SingleAuditRecord();
  EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.fetched.fetch-spec");
  EXPECT_EQ(Str(record, "url"), "http://127.0.0.1:1/fetched.json");
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Num(record, "status"), -1);
  EXPECT_THAT(Str(record, "error"), HasSubstr("127.0.0.1"));
}

// Runs that send nothing start without libcurl and the libraries it pulls in
// (TLS, crypto): the program links neither, and a request loads libcurl when
// it is sent. The dynamic loader reports what it maps (LD_DEBUG=files) and
// lists what the program links (LD_TRACE_LOADED_OBJECTS, as ldd does).
TEST_F(Startup, LibcurlIsLoadedOnlyBySendingARequest) {
  auto env = Env();
  env["LD_TRACE_LOADED_OBJECTS"] = "1";
  auto linked = RunWith({"--version"}, env);
  EXPECT_THAT(linked.out, HasSubstr("libc.so")) << linked.err;
  for (const char* absent : {"libcurl", "libcrypto", "libssl", "libgnutls"}) {
    EXPECT_THAT(linked.out, ::testing::Not(HasSubstr(absent))) << linked.out;
  }

  env = Env();
  env["LD_DEBUG"] = "files";
  const std::vector<std::vector<std::string>> quiet = {{"--version"},
                                                       {"ops", "--help"},
                                                       {"ops", "shop", "describe"},
                                                       {"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"}};
  for (const auto& args : quiet) {
    auto r = RunWith(args, env);
    EXPECT_EQ(r.exit_code, 0) << args.back() << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("libcurl"))) << args.back();
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("libcrypto"))) << args.back();
  }
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, R"({"id":1})"});
  auto sent = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  EXPECT_EQ(sent.out, "id: 1\n");
  EXPECT_THAT(sent.err, HasSubstr("libcurl"));
}

}  // namespace
}  // namespace ostrel::e2e

namespace ostrel::e2e {
namespace {

// The fallback address is fixed when the program is built; the test server
// stands in for it as the HTTP proxy the fetch honours.
struct FetchCase {
  const char* name;
  int status;
  bool mounts;
  const char* failure;  // the status part of "GET <url> -> ..."
};
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

class Fetch : public E2E, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(Fetch, FallbackDescription) {
  const auto& c = GetParam();
  server_.Handle("GET", "*", Reply{c.status, {}, test::ReadFileOrEmpty(Fixture("fetched.json"))});
  auto env = Env();
  env.erase("OSTREL_E2E_FETCHED_SPEC");
  env["http_proxy"] = server_.url();
  auto r = RunWith({"--version"}, env);
  auto lines = Lines(r.err);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "ostrel-kdl-write: no embedded spec lock; fetching http://127.0.0.1:1/fetched.json (run 'loomwright lock')");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u) << r.err;
  if (c.mounts) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(r.out, "ostrel-kdl-write version v0.0.0-e2e\n");
  } else {
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string("ostrel-kdl-write: resolve spec: GET http://127.0.0.1:1/fetched.json -> ") + c.failure);
  }
  // Like any request, the fetch leaves its line: the command line it was
  // made for, where it went and how it was answered.
  auto record = SingleAuditRecord();
  EXPECT_EQ(Str(record, "decision"), "accept");
  EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.fetched.fetch-spec");
  const json::Value* argv = record.Find("argv");
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(Encoded(*argv), R"([")" OSTREL_E2E_PROGRAM R"(","--version"])");
  EXPECT_EQ(Str(record, "url"), "http://127.0.0.1:1/fetched.json");
  EXPECT_EQ(Num(record, "status"), c.status);
  EXPECT_EQ(Num(record, "exit_code"), c.mounts ? 0 : 1);
  EXPECT_EQ(Str(record, "error"),
            c.mounts ? "<absent>" : std::string("GET http://127.0.0.1:1/fetched.json -> ") + c.failure);
}

INSTANTIATE_TEST_SUITE_P(E2E, Fetch,
                         ::testing::Values(FetchCase{"Ok", 200, true, ""},
                                           FetchCase{"NotFound", 404, false, "404 Not Found"},
                                           FetchCase{"CreatedIsNotOk", 201, false, "201 Created"},
                                           FetchCase{"NoContentIsNotOk", 204, false, "204 No Content"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::e2e
