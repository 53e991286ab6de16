// Composite actions under hostile conditions: a run cancelled while a call is
// out, a canary that never answers, servers that cap or pad their listings,
// and a page cache someone else may have written.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "flow_harness.h"
#include "json/encode.h"
#include "json/parse.h"
#include "local/base64.h"

namespace ostrel::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Holds the requests it answers until released (or ten seconds passed), and
// tells when the first arrived. Shared with the server's handler, which may
// still be running when the test ends.
struct Hold {
  std::atomic<bool> arrived{false};
  std::atomic<bool> release{false};
};

std::shared_ptr<Hold> HoldAt(test::TestServer& server, const std::string& method, const std::string& path,
                             Reply reply) {
  auto hold = std::make_shared<Hold>();
  server.Handle(method, path, [hold, reply](const test::RecordedRequest&) {
    hold->arrived = true;
    for (int i = 0; i < 1000 && !hold->release; ++i) std::this_thread::sleep_for(10ms);
    return reply;
  });
  return hold;
}

// ---- Cancelling a call sequence still undoes what it did ----

struct CancelCase {
  const char* name;
  int signal;
  const char* held;         // the request that is out when the signal comes
  bool undo_fails;          // the deployment's deletion answers 500
  std::vector<std::string> sent;
  const char* error;  // "{U}" stands for the server's URL
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancel : public Flow, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, RunsTheCompensationsAndTellsTheOutcome) {
  const auto& c = GetParam();
  ServeRollout();
  if (c.undo_fails) server_.Handle("DELETE", "/deployments/*", Json("stuck", 500));
  const std::string held(c.held);
  const auto space = held.find(' ');
  auto hold = HoldAt(server_, held.substr(0, space), held.substr(space + 1),
                     held == "GET /health" ? Json(R"({"status":"warming"})") : Json(R"({"id":"r1"})", 201));
  test::ProcessOptions o;
  o.argv = Concat({OSTREL_E2E_PROGRAM}, kRollout);
  o.env = FlowEnv();
  o.cwd = home_.path();
  o.send_signal = test::ProcessOptions::Signal{c.signal, [hold] { return hold->arrived.load(); }};
  auto r = test::RunProcess(o);
  hold->release = true;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, c.signal) << r.err;
  ExpectRolloutFailed(r, c.sent, WithUrl(c.error, server_.url()));
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Cancel,
    ::testing::Values(
        CancelCase{"CtrlCWhileTheSecondCallIsOut", SIGINT, "POST /routes", false,
                   {"POST /deployments", "POST /routes", "DELETE /deployments/d1"},
                   "call 2 (create): POST \"{U}/routes\": context canceled; rolled back 1 completed step(s)"},
        CancelCase{"SigtermWhileTheSecondCallIsOut", SIGTERM, "POST /routes", false,
                   {"POST /deployments", "POST /routes", "DELETE /deployments/d1"},
                   "call 2 (create): POST \"{U}/routes\": context canceled; rolled back 1 completed step(s)"},
        CancelCase{"FailedCompensationIsNamed", SIGTERM, "POST /routes", true,
                   {"POST /deployments", "POST /routes", "DELETE /deployments/d1"},
                   "call 2 (create): POST \"{U}/routes\": context canceled; rolled back 0 step(s), but a "
                   "compensation failed: compensate delete: DELETE {U}/deployments/d1 -> 500 Internal Server "
                   "Error: stuck"},
        CancelCase{"CtrlCDuringTheCanaryWatch", SIGINT, "GET /health", false,
                   {"POST /deployments", "POST /routes", "PATCH /deployments/d1", "GET /health", "DELETE /routes/r1",
                    "DELETE /deployments/d1"},
                   "action \"rollout\": the canary watch was cancelled; rolled back 2 completed step(s)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A canary window in which no sample came back ----

TEST_F(Flow, CanaryThatNeverAnswersIsBlind) {
  ServeRollout();
  // Past the 400ms window: the one sample is cut off, and none completed.
  auto hold = HoldAt(server_, "GET", "/health", Json(R"({"status":"ok"})"));
  auto r = Run(kRollout);
  hold->release = true;
  EXPECT_EQ(r.exit_code, 1);
  ExpectRolloutFailed(r,
                      {"POST /deployments", "POST /routes", "PATCH /deployments/d1", "GET /health",
                       "DELETE /routes/r1", "DELETE /deployments/d1"},
                      "action \"rollout\": no canary sample completed within the 400ms window; rolled back 2 "
                      "completed step(s)");
}

// ---- Collections against servers that cap their pages ----

// Items i1..iN served in pages of at most `cap`, whatever size is asked for,
// at the offset of that capped size, as common forges do.
struct Listing {
  int total = 8;
  int cap = 3;
  bool total_header = false;
  bool link_header = false;
  int short_page = 0;  // when set, this page holds one item fewer than it should
};

void ServeListing(test::TestServer& server, Listing l) {
  server.Handle("GET", "/items", [l](const test::RecordedRequest& req) {
    int page = 1, limit = 2;
    for (const auto& piece : QueryPieces(req.raw_query)) {
      if (piece.starts_with("page=")) page = std::stoi(piece.substr(5));
      if (piece.starts_with("limit=")) limit = std::stoi(piece.substr(6));
    }
    const int size = std::min(limit, l.cap);
    int first = (page - 1) * size + 1, last = std::min(page * size, l.total);
    if (page == l.short_page) --last;
    json::Array items;
    for (int i = first; i <= last; ++i) items.push_back("i" + std::to_string(i));
    Reply reply{200, {}, *json::Encode(json::Value(std::move(items)))};
    if (l.total_header) reply.headers.emplace_back("X-Total-Count", std::to_string(l.total));
    if (l.link_header && page * size < l.total) {
      reply.headers.emplace_back("Link", "<" + req.path + "?limit=" + std::to_string(size) + "&page=" +
                                             std::to_string(page + 1) + ">; rel=\"next\", </items?page=9>; rel=last");
    }
    return reply;
  });
}

std::string Items(int from, int to) {
  json::Array items;
  for (int i = from; i <= to; ++i) items.push_back("i" + std::to_string(i));
  return *json::Encode(json::Value(std::move(items)));
}

struct CapCase {
  const char* name;
  Listing listing;
  int exit_code;
  std::string printed;  // compact JSON; empty: nothing
  std::vector<std::string> queries;
  const char* error;  // empty: none
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class PageCap : public Flow, public ::testing::WithParamInterface<CapCase> {};

TEST_P(PageCap, NeverPassesAPartOffAsTheWhole) {
  const auto& c = GetParam();
  ServeListing(server_, c.listing);
  auto r = Run(Concat(kListAll, {"--limit", "5", "--no-cache"}));
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.printed.empty()) {
    EXPECT_EQ(r.out, "");
  } else {
    auto printed = json::Encode(MustParse(r.out));
    EXPECT_EQ(printed ? *printed : "", c.printed);
  }
  EXPECT_EQ(r.err, *c.error ? std::string("ostrel-kdl-write: ") + c.error + "\n" : "");
  std::vector<std::string> queries;
  for (const auto& req : server_.requests()) queries.push_back(req.raw_query);
  EXPECT_EQ(queries, c.queries);
  std::vector<std::string> verbs(c.queries.size(), "item.list");
  verbs.push_back("item.list-all");
  EXPECT_EQ(AuditVerbs(), verbs);
  if (*c.error) {
    EXPECT_EQ(Str(LastAudit(), "error"), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, PageCap,
    ::testing::Values(
        CapCase{"TotalCountPagesOnAtTheServersSize",
                {8, 3, true, false, 0},
                0,
                Items(1, 8),
                {"limit=5&page=1", "limit=3&page=2", "limit=3&page=3"},
                ""},
        CapCase{"LinkNextPagesOnAtTheServersSize",
                {8, 3, false, true, 0},
                0,
                Items(1, 8),
                {"limit=5&page=1", "limit=3&page=2", "limit=3&page=3"},
                ""},
        CapCase{"ShortPageThatSaysThereIsMoreFails",
                {8, 3, true, false, 2},
                1,
                "",
                {"limit=5&page=1", "limit=3&page=2"},
                "collect page 2 holds 2 item(s), fewer than the server's page cap of 3, yet the response says there "
                "are more (X-Total-Count: 8, 5 item(s) so far); the rest cannot be fetched in step with the "
                "server's pages"},
        CapCase{"EmptyPageThatSaysThereIsMoreFails",
                {8, 0, true, false, 0},
                1,
                "",
                {"limit=5&page=1"},
                "collect page 1 holds no items, yet the response says there are more (X-Total-Count: 8, 0 item(s) "
                "so far); the rest cannot be fetched in step with the server's pages"},
        // Without a word about the rest, a short page ends the listing.
        CapCase{"ShortPageWithoutAWordEndsTheListing", {8, 3, false, false, 0}, 0, Items(1, 3), {"limit=5&page=1"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The joined list is bounded ----

TEST_F(Flow, JoinedListIsBounded) {
  // Full pages without end, each different from the last.
  server_.Handle("GET", "/items", [](const test::RecordedRequest& req) {
    return Reply{200, {}, R"([")" + req.raw_query + R"(-a","padding-padding"])"};
  });
  auto env = FlowEnv();
  env["OSTREL_MAX_COLLECT_BYTES"] = "100";
  auto r = RunWith(Concat(kListAll, {"--no-cache"}), env);
  const std::string error =
      "collect page 3 takes the joined list past 100 bytes, the most one collection may hold "
      "(OSTREL_MAX_COLLECT_BYTES)";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: " + error + "\n");
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(AuditVerbs(), (std::vector<std::string>{"item.list", "item.list", "item.list", "item.list-all"}));
  auto record = LastAudit();
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Str(record, "error"), error);

  // A bound that is not a size is refused before anything is sent.
  env["OSTREL_MAX_COLLECT_BYTES"] = "1 MiB";
  r = RunWith(Concat(kListAll, {"--no-cache"}), env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "ostrel-kdl-write: OSTREL_MAX_COLLECT_BYTES: \"1 MiB\" is not a whole number of bytes (decimal digits, 1 "
            "to 2^62)\n");
  EXPECT_EQ(server_.requests().size(), 3u);
}

// ---- Integers with blanks around them ----

TEST_F(Flow, BlankPaddedIntegersAreRefused) {
  server_.Handle("GET", "/items", Json("[]"));
  const std::pair<const char*, const char*> limits[] = {{" 5", "\" 5\""}, {"5 ", "\"5 \""}, {" +5 ", "\" +5 \""}};
  for (const auto& [limit, quoted] : limits) {
    auto r = Run(Concat(kListAll, {"--limit", limit}));
    EXPECT_EQ(r.exit_code, 1) << quoted;
    EXPECT_EQ(r.err, "ostrel-kdl-write: collect limit " + std::string(quoted) + " must resolve to a positive integer\n");
  }
  EXPECT_TRUE(server_.requests().empty());

  const std::string policy = test::ReadFileOrEmpty(Fixture("flow.kdl"));
  const std::string line = "default-limit \"2\"";
  ASSERT_NE(policy.find(line), std::string::npos);
  for (const char* value : {" 5", "5 "}) {
    std::string padded = policy;
    padded.replace(padded.find(line), line.size(), "default-limit \"" + std::string(value) + "\"");
    home_.WriteFile("padded.kdl", padded);
    auto r = RunProgram(OSTREL_E2E_LOOMWRIGHT, {"check", home_.Join("padded.kdl"), Fixture("flow.json")}, FlowEnv());
    EXPECT_EQ(r.exit_code, 1) << value;
    EXPECT_EQ(r.err, "loomwright: specverb: action \"list-all-item\": default-limit \"" + std::string(value) +
                         "\" must be a positive integer\n");
  }
}

// ---- The page cache ----

class PageCache : public Flow {
 protected:
  std::string CacheDir() const { return home_.Join("cache"); }

  // The entry files in the cache directory.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(CacheDir(), ec)) {
      if (e.path().extension() == ".json") out.push_back(e.path().string());
    }
    return out;
  }

  // Serves `list` at /items on `server`, one page.
  static void ServeList(test::TestServer& server, const char* list) { server.Handle("GET", "/items", Json(list)); }

  // One run of the collection; what it printed (compact JSON) and how many
  // requests reached `server` during it.
  std::pair<std::string, size_t> Collect(const std::map<std::string, std::string>& env,
                                         const test::TestServer& server, std::string* err = nullptr) const {
    size_t before = server.requests().size();
    auto r = RunWith(kListAll, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (err) {
      *err = r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    auto printed = r.exit_code == 0 ? json::Encode(MustParse(r.out)) : Result<std::string>(std::string());
    return {printed ? *printed : "", server.requests().size() - before};
  }

  // Rewrites the one entry's wrapper members, keeping its value unless given.
  void RewriteEntry(const std::string& stored_at, const std::string& ttl_seconds,
                    std::optional<std::string> value = std::nullopt) const {
    auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    json::Value entry = MustParse(test::ReadFileOrEmpty(entries[0]));
    std::string b64 = value ? local::Base64Encode(*value) : entry.Find("value")->as_string();
    std::ofstream(entries[0], std::ios::trunc) << "{\"value\":\"" << b64 << "\",\"stored_at\":\"" << stored_at
                                               << "\",\"ttl_seconds\":" << ttl_seconds << "}";
  }
  std::string StoredAt() const {
    auto entries = Entries();
    if (entries.size() != 1u) return "";
    return MustParse(test::ReadFileOrEmpty(entries[0])).Find("stored_at")->as_string();
  }
};

// The entry is named by where the list came from and who asked: another
// server or another credential is not served the first one's list, and the
// credential is written nowhere.
TEST_F(PageCache, EntryIsNamedByTheServerAndTheCredential) {
  test::TestServer other;
  ServeList(server_, R"(["a"])");
  ServeList(other, R"(["b"])");
  auto a = FlowEnv();
  auto b = FlowEnv();
  b["OSTREL_E2E_BASE_URL"] = other.url();
  auto rekeyed = FlowEnv();
  rekeyed["FLOW_KEY"] = "flow-secret-5";

  EXPECT_EQ(Collect(a, server_), (std::pair<std::string, size_t>{R"(["a"])", 1}));
  EXPECT_EQ(Collect(b, other), (std::pair<std::string, size_t>{R"(["b"])", 1}));
  EXPECT_EQ(Collect(rekeyed, server_), (std::pair<std::string, size_t>{R"(["a"])", 1}));
  // Each is served from its own entry now.
  EXPECT_EQ(Collect(a, server_), (std::pair<std::string, size_t>{R"(["a"])", 0}));
  EXPECT_EQ(Collect(b, other), (std::pair<std::string, size_t>{R"(["b"])", 0}));
  EXPECT_EQ(Collect(rekeyed, server_), (std::pair<std::string, size_t>{R"(["a"])", 0}));
  EXPECT_EQ(Entries().size(), 3u);
  for (const auto& path : Entries()) {
    const std::string text = test::ReadFileOrEmpty(path);
    for (const char* secret : {kFlowKey, "flow-secret-5"}) {
      EXPECT_THAT(text, Not(HasSubstr(secret)));
      EXPECT_THAT(path, Not(HasSubstr(secret)));
    }
  }
}

struct DirCase {
  const char* name;
  std::function<void(const test::TempDir&)> plant;  // makes <home>/cache
  std::string reason;                                // "{DIR}" stands for the cache directory
};

void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class CacheDirRules : public PageCache, public ::testing::WithParamInterface<DirCase> {};

// A directory someone else can write (or a link to one) may hold a planted
// entry: the cache is not used there, and a note says why.
TEST_P(CacheDirRules, UnsafeDirectoryIsNotUsed) {
  const auto& c = GetParam();
  c.plant(home_);
  ServeList(server_, R"(["a"])");
  std::string reason = c.reason;
  reason.replace(reason.find("{DIR}"), 5, CacheDir());
  const std::string note = "ostrel-kdl-write: cache not used: " + reason +
                           "; the cache is kept only in a real directory owned by this user that no one else can "
                           "write\n";
  for (int run = 0; run < 2; ++run) {
    std::string err;
    EXPECT_EQ(Collect(FlowEnv(), server_, &err), (std::pair<std::string, size_t>{R"(["a"])", 1})) << run;
    EXPECT_EQ(err, note);
  }
  // Nothing was stored there (nor, through the link, elsewhere).
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(LastAudit().Find("cache"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, CacheDirRules,
    ::testing::Values(
        DirCase{"SymbolicLink",
                [](const test::TempDir& home) {
                  fs::create_directories(home.Join("elsewhere"));
                  fs::create_directory_symlink(home.Join("elsewhere"), home.Join("cache"));
                },
                "{DIR} is a symbolic link"},
        DirCase{"WritableByOthers",
                [](const test::TempDir& home) {
                  fs::create_directories(home.Join("cache"));
                  chmod(home.Join("cache").c_str(), 0777);
                },
                "{DIR} can be written by others (mode 0777)"},
        DirCase{"WritableByTheGroup",
                [](const test::TempDir& home) {
                  fs::create_directories(home.Join("cache"));
                  chmod(home.Join("cache").c_str(), 0770);
                },
                "{DIR} can be written by others (mode 0770)"}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry is served no longer than the policy says, whatever it claims.
TEST_F(PageCache, EntryLivesNoLongerThanThePolicySays) {
  ServeList(server_, R"(["a"])");
  struct Claim {
    const char* what;
    std::string stored_at;
    std::string ttl_seconds;
  };
  const Claim claims[] = {
      {"a time to live of ages", "2001-01-01T00:00:00Z", "9000000000000000000"},
      {"stored in the future", "2999-01-01T00:00:00Z", "600"},
  };
  ASSERT_EQ(Collect(FlowEnv(), server_).second, 1u);
  for (const auto& claim : claims) {
    RewriteEntry(claim.stored_at, claim.ttl_seconds);
    EXPECT_EQ(Collect(FlowEnv(), server_).second, 1u) << claim.what;
    // Fetched and stored again: served from the cache from then on.
    EXPECT_EQ(Collect(FlowEnv(), server_).second, 0u) << claim.what;
  }
}

// An entry whose list does not decode is a miss, and the fetch replaces it.
TEST_F(PageCache, CorruptEntryIsReplaced) {
  ServeList(server_, R"(["a"])");
  ASSERT_EQ(Collect(FlowEnv(), server_).second, 1u);
  for (const char* list : {"[\"trunc", "{\"not\":\"a list\"}", "\xff\xfe", "[\"a\"]]", "[\"a\",]", "[\"\\ud800\"]",
                           "[\"\xc3\"]", "[01]"}) {
    RewriteEntry(StoredAt(), "600", list);
    EXPECT_EQ(Collect(FlowEnv(), server_), (std::pair<std::string, size_t>{R"(["a"])", 1})) << list;
    EXPECT_EQ(Collect(FlowEnv(), server_), (std::pair<std::string, size_t>{R"(["a"])", 0})) << list;
  }
}

// A list with what printing can get wrong: escapes, text beyond ASCII,
// numbers of every spelling, members the server sent out of order, nesting.
constexpr const char* kAwkwardList = R"([
  {"title": "<b> & \"quoted\" \\ caf\u00e9 \u2028 \u0001 \t", "id": 12345678901234567890, "score": 1.5e300,
   "ratio": 0.000001, "tiny": 1e-7, "neg": -0, "big": 9007199254740993, "ok": true, "none": null,
   "tags": [], "meta": {}, "nested": {"z": [1, [2, {"y": "é☕𝄞"}]], "a": 1.25}},
  {"title": "plain", "id": 2, "score": 3, "ratio": 0.5, "tiny": 1e21, "neg": -1, "big": 0, "ok": false,
   "none": "x", "tags": ["a", "b"], "meta": {"k": "v"}, "nested": {"z": [], "a": 0}}
])";

// Pages of ten: the list is one short page.
std::vector<std::string> ListAllAs(const std::string& output) {
  return {"ops", "flow", "item", "list-all", "--limit", "10", "--output", output};
}

// A list served from the cache prints exactly what the fetch that stored it
// printed, in every format.
TEST_F(PageCache, HitPrintsWhatTheFetchPrinted) {
  ServeList(server_, kAwkwardList);
  for (const char* output : {"json", "yaml", "yaml-stream", "text", "table"}) {
    SCOPED_TRACE(output);
    auto fetched = Run(Concat(ListAllAs(output), {"--refresh"}));
    ASSERT_EQ(fetched.exit_code, 0) << fetched.err;
    size_t before = server_.requests().size();
    auto hit = Run(ListAllAs(output));
    ASSERT_EQ(hit.exit_code, 0) << hit.err;
    EXPECT_EQ(server_.requests().size(), before);
    EXPECT_EQ(Str(LastAudit(), "cache"), "hit");
    EXPECT_EQ(hit.out, fetched.out);
    EXPECT_EQ(hit.err, "");
  }
}

// A list many times the pieces a hit is read and printed in, with escapes and
// characters beyond ASCII wherever the pieces may cut it, prints from the
// cache what the fetch printed.
TEST_F(PageCache, HitOfALongListPrintsWhatTheFetchPrinted) {
  std::string list = "[";
  for (int i = 0; i < 5; ++i) {
    list += i ? ",{\"body\":\"" : "{\"body\":\"";
    for (int j = 0; j < 7000; ++j) list += j % 3 ? R"(caf\u00e9 <\u2028>)" : R"(\\\"\t\u0001☕𝄞)";
    list += "\",\"n\":" + std::to_string(i) + ",\"ratio\":1.5e-7}";
  }
  list += "]";
  ServeList(server_, list.c_str());
  auto fetched = Run(Concat(ListAllAs("json"), {"--refresh"}));
  ASSERT_EQ(fetched.exit_code, 0) << fetched.err;
  ASSERT_GT(fetched.out.size(), 500000u);
  size_t before = server_.requests().size();
  auto hit = Run(ListAllAs("json"));
  ASSERT_EQ(hit.exit_code, 0) << hit.err;
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_EQ(Str(LastAudit(), "cache"), "hit");
  EXPECT_TRUE(hit.out == fetched.out) << "the hit printed other bytes than the fetch";
  EXPECT_EQ(hit.err, "");
}

// An entry holding a list in another spelling (blanks, members out of order,
// escapes this program does not write) is served all the same, and prints as
// the list it holds would print fetched.
TEST_F(PageCache, HitOfAnotherSpellingPrintsAsDecoded) {
  ServeList(server_, kAwkwardList);
  auto fetched = Run(ListAllAs("json"));
  ASSERT_EQ(fetched.exit_code, 0) << fetched.err;
  RewriteEntry(StoredAt(), "600", kAwkwardList);
  size_t before = server_.requests().size();
  auto hit = Run(ListAllAs("json"));
  EXPECT_EQ(hit.exit_code, 0) << hit.err;
  EXPECT_EQ(Str(LastAudit(), "cache"), "hit");
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_EQ(hit.out, fetched.out);
}

// A write killed midway leaves its temporary file; the next store removes
// those that are old, and leaves anything else alone.
TEST_F(PageCache, StaleTemporaryFilesAreRemoved) {
  ServeList(server_, R"(["a"])");
  const std::string digest(64, 'a');
  const std::string stale = digest + ".json.tmp-Ab12Cd", fresh = digest + ".json.tmp-Ef34Gh";
  fs::create_directories(CacheDir());
  chmod(CacheDir().c_str(), 0700);
  for (const std::string& name : {stale, fresh, std::string("notes.txt.tmp-old123")}) {
    home_.WriteFile("cache/" + name, "partial");
  }
  const auto twoHoursAgo = fs::file_time_type::clock::now() - 2h;
  fs::last_write_time(home_.Join("cache/" + stale), twoHoursAgo);
  fs::last_write_time(home_.Join("cache/notes.txt.tmp-old123"), twoHoursAgo);
  ASSERT_EQ(Collect(FlowEnv(), server_).second, 1u);
  EXPECT_FALSE(fs::exists(home_.Join("cache/" + stale)));
  EXPECT_TRUE(fs::exists(home_.Join("cache/" + fresh)));
  EXPECT_TRUE(fs::exists(home_.Join("cache/notes.txt.tmp-old123")));
  EXPECT_EQ(Entries().size(), 1u);
}

}  // namespace
}  // namespace ostrel::e2e
