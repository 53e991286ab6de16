// Hostile inputs and a log that cannot take its line: a YAML description whose
// aliases multiply it, memory running out in each entry point, bytes that are
// not UTF-8 on the command line, an origin whose name is too long for a file
// name, a disk with no room for the line of a write, the fetch of a
// description (audited, and locked by loomwright), and a response number
// wider than a double's digits.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "e2e_harness.h"

namespace ostrel::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;
const std::vector<std::string> kShopGet = {"ops", "shop", "item", "get", "acme-1", "n"};

// The shop's description in YAML's flow form (JSON with anchors is no longer
// JSON), with `members` first.
std::string ShopAsYaml(const std::string& members) {
  std::string json = test::ReadFileOrEmpty(Fixture("shop.json"));
  size_t open = json.find('{');
  return "{" + members + ", " + json.substr(open + 1);
}

// One program run of a table: which program, its arguments, and its
// environment beyond the harness's.
struct EntryPoint {
  const char* name;
  std::string program;
  std::vector<std::string> args;
};

class InputsAudit : public E2E {
 protected:
  test::ProcessResult RunEntry(const EntryPoint& entry, const std::map<std::string, std::string>& env,
                               std::optional<uint64_t> address_space = std::nullopt) const {
    test::ProcessOptions o;
    o.argv = {entry.program};
    o.argv.insert(o.argv.end(), entry.args.begin(), entry.args.end());
    o.env = env;
    o.cwd = home_.path();
    o.timeout = 60s;
    o.address_space_limit = address_space;
    return test::RunProcess(o);
  }

  test::ProcessResult RunLimited(const std::vector<std::string>& args, uint64_t file_size_limit) const {
    test::ProcessOptions o;
    o.argv = {OSTREL_E2E_PROGRAM};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = Env();
    o.cwd = home_.path();
    o.file_size_limit = file_size_limit;
    return test::RunProcess(o);
  }

  test::ProcessResult Loomwright(const std::vector<std::string>& args) const {
    return RunEntry({"loomwright", OSTREL_E2E_LOOMWRIGHT, args}, Env());
  }

  // The three ways a description gets loaded: a command line's start-up, a
  // completion (every Tab press), and the policy author's check.
  std::vector<EntryPoint> EntryPointsFor(const std::string& description) const {
    return {
        {"verb", OSTREL_E2E_PROGRAM, {"ops", "shop", "item", "get", "acme-1", "n", "--dry-run"}},
        {"completion", OSTREL_E2E_PROGRAM, {"__complete", "ops", "shop", ""}},
        {"loomwright check", OSTREL_E2E_LOOMWRIGHT, {"check", Fixture("shop.kdl"), description}},
    };
  }
};

// ---- A description that aliases multiply ----

// One 2 MiB scalar aliased a hundred times unfolds to 200 MiB: refused once
// past the bound on an input (64 MiB), at once and with the reason, wherever
// the description is loaded. A completion offers nothing of that surface.
TEST_F(InputsAudit, YamlAliasesAreBoundedInBytes) {
  std::string copies;
  for (int i = 0; i < 100; ++i) copies += i ? ", *b" : "*b";
  home_.WriteFile("bomb.yaml", ShopAsYaml("\"x-blob\": &b \"" + std::string(2 * kMiB, 'x') +
                                          "\", \"x-copies\": [" + copies + "]"));
  const std::string description = home_.Join("bomb.yaml");
  auto env = Env();
  env["OSTREL_E2E_SHOP_SPEC"] = description;
  const std::string refusal =
      "specverb: yaml: aliases expand the document past 64 MiB, the most a description may take written out\n";
  for (const auto& entry : EntryPointsFor(description)) {
    SCOPED_TRACE(entry.name);
    auto start = std::chrono::steady_clock::now();
    auto r = RunEntry(entry, env, test::kAddressSpaceLimitWorks ? std::optional<uint64_t>(768 * kMiB) : std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(r.signal, 0) << r.err;
    if (std::string(entry.name) == "completion") {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_THAT(r.out, Not(HasSubstr("item")));
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, (entry.program == OSTREL_E2E_PROGRAM ? "ostrel-kdl-write: " : "loomwright: ") + refusal);
    }
  }
  EXPECT_TRUE(AuditLines().empty());
  EXPECT_TRUE(server_.requests().empty());
}

// Memory that runs out while a description loads ends every entry point in
// its one error line with status 1, never in an abort nor in a misleading
// "unrecognized spec version". A YAML list of 12 million entries needs far
// more than the 512 MiB of address space given. Sanitizer builds cannot run under an
// address-space limit (and their allocator aborts rather than throw), so the
// test runs in plain builds only.
TEST_F(InputsAudit, RunningOutOfMemoryEndsInOneErrorLine) {
  if (!test::kAddressSpaceLimitWorks) GTEST_SKIP() << "sanitizer build: no address-space limit";
  std::string list = "[a";
  list.reserve(24 * kMiB);
  for (int i = 1; i < 12'000'000; ++i) list += ",a";
  list += "]";
  home_.WriteFile("huge.yaml", ShopAsYaml("\"x-list\": " + list));
  const std::string description = home_.Join("huge.yaml");
  auto env = Env();
  env["OSTREL_E2E_SHOP_SPEC"] = description;
  for (const auto& entry : EntryPointsFor(description)) {
    SCOPED_TRACE(entry.name);
    auto r = RunEntry(entry, env, 512 * kMiB);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(entry.program == OSTREL_E2E_PROGRAM ? "ostrel-kdl-write" : "loomwright") +
                         ": out of memory\n");
  }
  EXPECT_TRUE(AuditLines().empty());
}

// ---- Bytes that are not UTF-8 ----

// Refused before anything is sent, naming where they were given, whether a
// body flag, a query flag or a positional argument: a request would carry
// other bytes than the audit line shows.
TEST_F(InputsAudit, InvalidUtf8OnTheCommandLineIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string refusal;
  };
  const std::string see = " (see \"ostrel-kdl-write ops shop item ";
  const Case cases[] = {
      {"body flag",
       {"ops", "shop", "item", "create", "--title", "caf\xe9"},
       "invalid value \"caf\\xe9\" for flag --title: not valid UTF-8 at index 3" + see + "create --help\")"},
      {"query flag with =",
       {"ops", "shop", "item", "list", "--q=ok \xc3\x28"},
       "invalid value \"ok \\xc3(\" for flag --q: not valid UTF-8 at index 3" + see + "list --help\")"},
      {"positional",
       {"ops", "shop", "item", "get", "acme-1", "\xed\xa0\x80x"},
       "invalid value \"\\xed\\xa0\\x80x\" for positional argument 2: not valid UTF-8 at index 0" + see +
           "get --help\")"},
  };
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "ostrel-kdl-write: " + c.refusal + "\n") << c.name;
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(AuditLines().empty());
  // Valid UTF-8 beyond ASCII passes.
  auto r = Run({"ops", "shop", "item", "create", "--title", "caf\xc3\xa9", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// ---- An origin named longer than a file name may be ----

// The audit log keeps the readable name when it fits and is otherwise named
// by a cut of it and a digest: the same repository always reaches the same
// file, another with the same beginning another file.
TEST_F(InputsAudit, LongOriginNamesGetAShortenedAuditFile) {
  struct Repo {
    std::string dir;
    std::string name;
  };
  const std::string fits(200, 'r');
  const std::string longA = std::string(240, 'n') + "-a", longB = std::string(240, 'n') + "-b";
  auto makeRepo = [&](const std::string& dir, const std::string& name) {
    home_.WriteFile(dir + "/README", "x");
    const std::string path = home_.Join(dir);
    EXPECT_EQ(test::RunGit(home_.path(), path, {"init", "-q"}).exit_code, 0);
    EXPECT_EQ(test::RunGit(home_.path(), path, {"remote", "add", "origin", "https://host.test/acme/" + name + ".git"})
                  .exit_code,
              0);
    return path;
  };
  auto runIn = [&](const std::string& dir) {
    auto env = Env();
    env.erase("GIT_CEILING_DIRECTORIES");
    test::ProcessOptions o;
    o.argv = {OSTREL_E2E_PROGRAM, "ops", "shop", "item", "get", "acme-1", "n", "--dry-run"};
    o.env = env;
    o.cwd = dir;
    return test::RunProcess(o);
  };
  const std::string auditDir = home_.Join(".trelk/audit");
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(auditDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  auto r = runIn(makeRepo("fits", fits));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(files(), std::vector<std::string>{"acme-" + fits + ".jsonl"});

  const std::string a = makeRepo("long-a", longA), b = makeRepo("long-b", longB);
  for (const std::string& dir : {a, a, b}) {
    r = runIn(dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  auto names = files();
  ASSERT_EQ(names.size(), 3u);
  names.erase(std::find(names.begin(), names.end(), "acme-" + fits + ".jsonl"));
  for (const auto& name : names) {
    EXPECT_LE(name.size(), 225u + std::string(".jsonl").size()) << name;
    EXPECT_THAT(name, StartsWith("acme-" + std::string(200, 'n'))) << name;
    EXPECT_THAT(name, ::testing::MatchesRegex("acme-n+_[0-9a-f]{16}\\.jsonl")) << name;
  }
  EXPECT_NE(names[0], names[1]);
  // Two runs in the first repository, one in the second.
  size_t lines[2] = {Lines(test::ReadFileOrEmpty(auditDir + "/" + names[0])).size(),
                     Lines(test::ReadFileOrEmpty(auditDir + "/" + names[1])).size()};
  std::sort(std::begin(lines), std::end(lines));
  EXPECT_EQ(lines[0], 1u);
  EXPECT_EQ(lines[1], 2u);
}

// ---- A log with no room for the line ----

// A request that changes something goes out only when its line can be
// written: room for it is reserved first, and without it the run stops with
// status 2 and sends nothing (the file-size limit stands in for a full disk:
// a full file system fails the reservation itself, which needs privileges
// to stage in a test). A read still runs, with the lost line reported once.
TEST_F(InputsAudit, NoRoomForTheLineOfAWriteSendsNothing) {
  server_.Handle("POST", "/items", Reply{201, {}, R"({"id":7})"});
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, "{}"});
  std::string whole;
  for (int i = 0; i < 400; ++i) whole += "{\"earlier\":" + std::to_string(i) + "}\n";
  home_.WriteFile(".trelk/audit/_unrooted.jsonl", whole);
  const uint64_t limit = whole.size() + 100;

  auto r = RunLimited({"ops", "shop", "item", "create", "--title", "x"}, limit);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: audit: reserve room for the line in " + AuditPath() +
                       ": File too large (a request that changes something is sent only when its line can be "
                       "written)\n");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(test::ReadFileOrEmpty(AuditPath()), whole);

  // A read is sent; its line, cut short, is taken back and reported with one
  // prefix. A dry run of the write sends nothing and so reserves nothing.
  for (const auto& args : {kShopGet, std::vector<std::string>{"ops", "shop", "item", "create", "--title", "x",
                                                               "--dry-run"}}) {
    r = RunLimited(args, limit);
    EXPECT_EQ(r.exit_code, 0) << args[3] << ": " << r.err;
    EXPECT_THAT(r.err, StartsWith("audit: write " + AuditPath() + ": write " + AuditPath() + ": short write, 100 of "))
        << args[3];
    EXPECT_THAT(r.err, Not(HasSubstr("audit: audit:")));
  }
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(test::ReadFileOrEmpty(AuditPath()), whole);

  // With room the write goes out and leaves its line after the others.
  r = Run({"ops", "shop", "item", "create", "--title", "x"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string after = test::ReadFileOrEmpty(AuditPath());
  ASSERT_TRUE(after.starts_with(whole));
  auto added = Lines(after.substr(whole.size()));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(Str(MustParse(added[0]), "verb"), "ostrel-kdl-write.ops.shop.item.create");
}

// ---- The fetch of a description, and its lock ----

// loomwright lock fetches a description once and writes it where the build
// takes it from (by default the trelkfile's spec file beside it); the
// program then reads it from there. A failed fetch, or a description the
// policy does not mount on, writes nothing.
TEST_F(InputsAudit, LoomwrightLockWritesTheDescriptionThePolicyMountsOn) {
  const std::string served = test::ReadFileOrEmpty(Fixture("fetched.json"));
  server_.Handle("GET", "/fetched.json", Reply{200, {}, served});
  server_.Handle("GET", "/other.json", Reply{200, {}, test::ReadFileOrEmpty(Fixture("qp.json"))});
  home_.WriteFile("surfaces/fetched.kdl", test::ReadFileOrEmpty(Fixture("fetched.kdl")));
  const std::string policy = home_.Join("surfaces/fetched.kdl");
  const std::string beside = home_.Join("surfaces/fetched.json");
  const std::string url = server_.url() + "/fetched.json";

  auto r = Loomwright({"lock", policy, url});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "locked " + url + " into " + beside + " (" + std::to_string(served.size()) + " bytes)\n");
  EXPECT_EQ(test::ReadFileOrEmpty(beside), served);

  // The locked file is a description like any other.
  auto env = Env();
  env["OSTREL_E2E_FETCHED_SPEC"] = beside;
  auto used = RunWith({"ops", "fetched", "gadget", "get", "g1", "--dry-run"}, env);
  EXPECT_EQ(used.exit_code, 0) << used.err;

  struct Failure {
    const char* name;
    std::string url;
    std::string err;
  };
  const Failure failures[] = {
      {"not found", server_.url() + "/missing.json",
       "loomwright: fetch: GET " + server_.url() + "/missing.json -> 404 Not Found\n"},
      {"does not mount", server_.url() + "/other.json",
       "loomwright: the fetched description does not mount the trelkfile, nothing written: specverb: cannot resolve "
       "\"get\" \"gadget\""},
  };
  for (const auto& f : failures) {
    r = Loomwright({"lock", policy, f.url, home_.Join("other/out.json")});
    EXPECT_EQ(r.exit_code, 1) << f.name;
    EXPECT_EQ(r.out, "") << f.name;
    EXPECT_THAT(r.err, StartsWith(f.err)) << f.name;
    EXPECT_FALSE(fs::exists(home_.Join("other"))) << f.name;
  }
  EXPECT_EQ(test::ReadFileOrEmpty(beside), served);
}

// ---- Numbers a double holds fewer digits of ----

// A 20-digit number prints as the shortest text that reads back as the same
// double, not with digits the response never had.
TEST_F(InputsAudit, WideNumbersRenderAsTheirShortestText) {
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, R"({"n":12345678901234567890,"m":9007199254740993})"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"m\": 9007199254740993,\n  \"n\": 12345678901234567000\n}\n");
}

}  // namespace
}  // namespace ostrel::e2e
