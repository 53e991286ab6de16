// Refusals, upstream failures and the audit line each run leaves.
#include <gmock/gmock.h>

#include "e2e_harness.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Refusal = E2E;

// A leaf the policy denies and the refusal text expected for it, without program prefix or
// newline.
struct DenyCase {
  const char* name;
  const char* leaf;
  const char* message;
};
void PrintTo(const DenyCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with the case parameter, so each case gets its own home, server and audit log.
class DeniedLeaf : public E2E, public ::testing::WithParamInterface<DenyCase> {};

TEST_P(DeniedLeaf, RefusesWithItsMessageAndAudits) {
  const auto& c = GetParam();
  // A refusing leaf skips the argument gate: its own refusal is what shows.
  auto r = Run({"ops", "shop", "item", c.leaf, "x;y"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // Standard error carries the program name in front of the message, while the audit record
  // checked below holds the bare message.
  EXPECT_EQ(r.err, std::string("ostrel-kdl-write: ") + c.message + "\n");
  EXPECT_TRUE(server_.requests().empty());
  auto record = SingleAuditRecord();
  // The decision is accept although the run fails: reject is what the argument gate records, and a
  // denied leaf does not go through that gate. The refusal shows in exit_code and error instead.
  EXPECT_EQ(Str(record, "decision"), "accept");
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Str(record, "verb"), std::string("ostrel-kdl-write.ops.shop.item.") + c.leaf);
  EXPECT_EQ(Str(record, "error"), c.message);
}

// The first case expects a message specific to the leaf. The second expects the general wording,
// which names the verb and the noun.
INSTANTIATE_TEST_SUITE_P(E2E, DeniedLeaf,
                         ::testing::Values(DenyCase{"WithMessage", "purge",
                                                    "purging is irreversible; archive the item instead"},
                                           DenyCase{"DefaultMessage", "drop",
                                                    "denied by policy: this guardrail forbids `drop item`"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for help is not a run of the verb, so it leaves no audit line, and denied leaves are
// still listed with their reason.
TEST_F(Refusal, DeniedLeafHelpSaysSo) {
  auto r = Run({"ops", "shop", "item", "--help"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("denied by policy"));
  EXPECT_THAT(r.out, HasSubstr("DELETE /items/{owner}/{name} (destructive)"));
  EXPECT_TRUE(AuditLines().empty());
}

// Arguments that fall outside a policy's restriction, with the exact standard error they must
// produce.
struct RestrictCase {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};
void PrintTo(const RestrictCase& c, std::ostream* os) { *os << c.name; }

class Restricted : public E2E, public ::testing::WithParamInterface<RestrictCase> {};

TEST_P(Restricted, RefusedAndNothingSent) {
  // Answers every request with success, so a restriction that failed to hold would show as exit
  // code 0 and a recorded request.
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  auto r = Run(GetParam().args);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(server_.requests().empty());
}

// The allowed pattern is acme-*. The owner infra lacks the prefix. The owner acme-a/b has it, but
// the star does not cross a slash, so it is refused as well. The last case shows that a dry run is
// held to the same restriction, although it would send nothing.
INSTANTIATE_TEST_SUITE_P(
    E2E, Restricted,
    ::testing::Values(
        RestrictCase{"Outside",
                     {"ops", "shop", "item", "get", "infra", "x"},
                     "ostrel-kdl-write: argument owner=\"infra\" is outside the allowed scope (restrict owner matches "
                     "[acme-*])\n"},
        RestrictCase{"StarStopsAtSlash",
                     {"ops", "shop", "item", "delete", "acme-a/b", "x"},
                     "ostrel-kdl-write: argument owner=\"acme-a/b\" is outside the allowed scope (restrict owner "
                     "matches [acme-*])\n"},
        RestrictCase{"EvenInADryRun",
                     {"ops", "shop", "item", "close", "other", "x", "--dry-run"},
                     "ostrel-kdl-write: argument owner=\"other\" is outside the allowed scope (restrict owner matches "
                     "[acme-*])\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Argument gate ----

TEST_F(Refusal, PositionalWithMetacharacterIsRejectedBeforeSending) {
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  auto env = Env();
  // Set so that the missing session_id below proves something: the session was available and the
  // rejection still left it out.
  env["CLAUDE_SESSION_ID"] = "sess-1";
  auto r = RunWith({"ops", "shop", "item", "get", "acme-x", "a;b"}, env);
  EXPECT_EQ(r.exit_code, 1);
  // Both positions count from zero: acme-x is positional[0], a;b is positional[1], and the
  // semicolon is its second character.
  EXPECT_EQ(r.err,
            "ostrel-kdl-write: policy: shell metacharacter rejected: arg positional[1] contains ';' at index 1\n");
  EXPECT_TRUE(server_.requests().empty());
  auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  auto record = MustParse(lines[0]);
  EXPECT_EQ(Str(record, "decision"), "reject");
  EXPECT_EQ(Num(record, "exit_code"), 1);
  EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.shop.item.get");
  EXPECT_EQ(Str(record, "error"), "policy: shell metacharacter rejected: arg positional[1] contains ';' at index 1");
  // A rejection carries no session, directories or duration.
  for (const char* absent : {"session_id", "cwd_subprocess", "repo_root", "duration_ms"})
    EXPECT_EQ(record.Find(absent), nullptr) << absent;
}

TEST_F(Refusal, QueryFlagIsGatedButBodyFlagIsNot) {
  server_.Handle("GET", "*", Reply{200, {}, "{}"});
  server_.Handle("POST", "*", Reply{201, {}, "{}"});
  // The value of --q ends up in the URL, so it passes the same gate as a positional argument.
  auto r = Run({"ops", "shop", "item", "list", "--q", "x|y"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: policy: shell metacharacter rejected: arg q contains '|' at index 1\n");
  // The argument holds a real tab character; the message must show it as a backslash and a t,
  // which keeps the error on one line.
  r = Run({"ops", "shop", "item", "list", "--q", "a\tb"});
  EXPECT_EQ(r.err, "ostrel-kdl-write: policy: shell metacharacter rejected: arg q contains '\\t' at index 1\n");
  EXPECT_TRUE(server_.requests().empty());
  // The title travels in the JSON body, so the same kind of characters pass and must arrive
  // unchanged.
  r = Run({"ops", "shop", "item", "create", "--title", "a;b $(x)"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = server_.requests();
  // Nothing was sent by the two rejected runs, so the one recorded request is the create.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, R"j({"title":"a;b $(x)"})j");
}

// ---- Upstream answers ----

struct UpstreamCase {
  const char* name;
  int status;
  const char* body;
  const char* err_tail;  // stderr after "ostrel-kdl-write: GET <url>"
};
void PrintTo(const UpstreamCase& c, std::ostream* os) { *os << c.name; }

class Upstream : public E2E, public ::testing::WithParamInterface<UpstreamCase> {};

// The expected text is put together at run time because the server's address is only known then.
TEST_P(Upstream, ErrorStatusFailsWithTheTrimmedBody) {
  const auto& c = GetParam();
  server_.Handle("GET", "/items/acme-1/n", Reply{c.status, {}, c.body, "text/plain"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: GET " + server_.url() + "/items/acme-1/n" + c.err_tail + "\n");
  // An upstream failure is an accepted command that ended badly, hence accept together with exit
  // code 1.
  auto record = SingleAuditRecord();
  EXPECT_EQ(Str(record, "decision"), "accept");
  EXPECT_EQ(Num(record, "exit_code"), 1);
}

// Whitespace around the body is trimmed: "  no such item\n" is reported as "no such item". With an
// empty body the colon and the space after the status text remain.
INSTANTIATE_TEST_SUITE_P(E2E, Upstream,
                         ::testing::Values(UpstreamCase{"NotFound", 404, "  no such item\n", " -> 404 Not Found: no such item"},
                                           UpstreamCase{"ServerError", 500, "boom", " -> 500 Internal Server Error: boom"},
                                           UpstreamCase{"Conflict", 409, "", " -> 409 Conflict: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// A success status does not make the run succeed when the body cannot be decoded. The error must
// fit on one line and must not end with the raw body.
TEST_F(Refusal, NonJsonSuccessIsAnInternalError) {
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, "not json", "text/plain"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
  EXPECT_THAT(r.err, Not(HasSubstr("not json\n")));
  EXPECT_EQ(Lines(r.err).size(), 1u);
}

TEST_F(Refusal, UnreachableServer) {
  auto env = Env();
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails and no HTTP status is involved.
  env["OSTREL_E2E_BASE_URL"] = "http://127.0.0.1:1";
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
  EXPECT_THAT(r.err, HasSubstr("http://127.0.0.1:1/items/acme-1/n"));
  EXPECT_THAT(r.err, Not(HasSubstr(kShopKey)));
}

// With this scheme the credential is part of the URL, so an error that quotes the URL could reveal
// it. Both ways of failing are tried: an error status from the server and a failed connection.
// Each must show /things?z=1 without the credential.
TEST_F(Refusal, QueryCredentialNeverShowsInErrors) {
  server_.Handle("GET", "/things", Reply{404, {}, "nope", "text/plain"});
  auto r = Run({"ops", "qp", "thing", "list", "--z", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: GET " + server_.url() + "/things?z=1 -> 404 Not Found: nope\n");
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = "http://127.0.0.1:1";
  r = RunWith({"ops", "qp", "thing", "list", "--z", "1"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("http://127.0.0.1:1/things?z=1"));
  EXPECT_THAT(r.err, Not(HasSubstr(kQueryKey)));
  // The log holds the lines of both runs by now, so the check covers each kind of failure.
  for (const auto& line : AuditLines()) EXPECT_THAT(line, Not(HasSubstr(kQueryKey)));
}

// The counterpart of the dry-run tests: a real run needs the credential and must name the missing
// variable before it contacts the server.
TEST_F(Refusal, MissingCredentialFailsWithoutSending) {
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  auto env = Env();
  env.erase("SHOP_KEY");
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
  EXPECT_THAT(r.err, HasSubstr("SHOP_KEY"));
  EXPECT_TRUE(server_.requests().empty());
}

// ---- Redirects ----

TEST_F(Refusal, GetFollowsRedirects) {
  // The location is relative, so the client has to resolve it against the first request's address.
  server_.Handle("GET", "/items/acme-1/old", Reply{302, {{"Location", "/items/acme-1/new"}}, ""});
  server_.Handle("GET", "/items/acme-1/new", Reply{200, {}, R"({"moved":true})"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "old"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "moved: true\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The target is on the same origin, so the key must be sent again;
  // CredentialNotResentToAnotherOrigin covers the opposite case.
  EXPECT_EQ(reqs[1].Header("X-Api-Key"), kShopKey);
}

// Clients commonly turn a POST into a GET after a 302, while 307 and 308 keep the method. The
// program refuses all three alike.
TEST_F(Refusal, MutatingVerbsRefuseRedirects) {
  for (int status : {302, 307, 308}) {
    // Clears what the previous status recorded, so the count of one at the end of the loop body
    // belongs to this run alone.
    server_.ClearRequests();
    server_.Handle("POST", "/items", Reply{status, {{"Location", server_.url() + "/elsewhere"}}, ""});
    // The target exists and would answer 200, so a followed redirect would show up as a second
    // request.
    server_.Handle("*", "/elsewhere", Reply{200, {}, "{}"});
    auto r = Run({"ops", "shop", "item", "create", "--title", "t"});
    EXPECT_EQ(r.exit_code, 1) << status;
    EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
    EXPECT_THAT(r.err, HasSubstr("specverb: refusing to follow a POST redirect to " + server_.url() +
                                 "/elsewhere; a mutating verb must not be silently downgraded"))
        << status;
    EXPECT_EQ(server_.requests().size(), 1u) << status;
  }
}

TEST_F(Refusal, CredentialNotResentToAnotherOrigin) {
  // A second server has another address and therefore counts as a different origin. It answers any
  // GET, which lets both redirected runs succeed.
  test::TestServer other;
  other.Handle("GET", "*", Reply{200, {}, R"({"there":true})"});
  server_.Handle("GET", "/items/acme-1/x", Reply{302, {{"Location", other.url() + "/items/acme-1/x"}}, ""});
  server_.Handle("GET", "/widgets/w", Reply{302, {{"Location", other.url() + "/widgets/w"}}, ""});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "x"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Run({"ops", "bear", "widget", "get", "w"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = other.requests();
  // The runs follow one another, so the first entry comes from the shop surface and the second
  // from bear. Each uses a different header for its credential, and both headers must be gone.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), "");
  EXPECT_EQ(reqs[1].Header("Authorization"), "");
}

// ---- Audit line ----

TEST_F(Refusal, SuccessfulRunWritesOneLineWithMembersInOrder) {
  server_.Handle("GET", "/items/acme-1/n", Reply{200, {}, "{}"});
  auto env = Env();
  env["CLAUDE_SESSION_ID"] = "sess-42";
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  auto record = MustParse(line);
  EXPECT_EQ(Str(record, "decision"), "accept");
  EXPECT_EQ(Str(record, "verb"), "ostrel-kdl-write.ops.shop.item.get");
  EXPECT_EQ(Num(record, "exit_code"), 0);
  EXPECT_EQ(Str(record, "cwd_subprocess"), home_.path());
  EXPECT_EQ(Str(record, "session_id"), "sess-42");
  // Members that do not apply are left out of the record.
  EXPECT_EQ(record.Find("error"), nullptr);
  EXPECT_EQ(record.Find("cache"), nullptr);
  EXPECT_EQ(record.Find("repo_root"), nullptr);  // not inside a repository
  std::string id = Str(record, "id");
  // A UUID in text form has 36 characters: 32 hexadecimal digits and 4 hyphens. The digit at index
  // 14 gives the version, here 7, and the one at index 19 gives the variant, which must be 8, 9, a
  // or b.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '7');
  EXPECT_THAT(std::string("89ab"), HasSubstr(std::string(1, id[19])));
  // Members in record order.
  size_t last = 0;
  // Searches the raw line, since a parsed record need not show the written order. The quotes keep
  // a key from matching inside a longer word. The opening brace puts "id" at index 1 at the
  // earliest, so the first comparison with 0 holds.
  for (const char* key : {"\"id\"", "\"ts\"", "\"decision\"", "\"verb\"", "\"argv\"", "\"exit_code\"",
                          "\"cwd_subprocess\"", "\"session_id\""}) {
    size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // A closing newline lets the next run append its record on a line of its own.
  EXPECT_EQ(test::ReadFileOrEmpty(AuditPath()).back(), '\n');
}

TEST_F(Refusal, RunsInsideARepositoryAuditUnderItsSlug) {
  std::string repo = home_.Join("work");
  home_.WriteFile("work/README", "x");
  ASSERT_EQ(test::RunGit(home_.path(), repo, {"init", "-q"}).exit_code, 0);
  // The file name checked below comes from this remote: Acme/Tools.git loses its suffix, is put in
  // lower case and has the slash replaced by a hyphen, which gives acme-tools.
  ASSERT_EQ(test::RunGit(home_.path(), repo, {"remote", "add", "origin", "git@host.test:Acme/Tools.git"}).exit_code,
            0);
  // Filled in by hand because RunWith fixes the working directory to the home, and this run has to
  // start inside the repository.
  test::ProcessOptions o;
  o.argv = {OSTREL_E2E_PROGRAM, "ops", "shop", "item", "get", "acme-1", "n", "--dry-run"};
  o.env = Env();
  // The other tests keep this limit to stay outside any repository; here one is meant to be found.
  o.env.erase("GIT_CEILING_DIRECTORIES");
  o.cwd = repo;
  auto r = test::RunProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto lines = Lines(test::ReadFileOrEmpty(home_.Join(".trelk/audit/acme-tools.jsonl")));
  ASSERT_EQ(lines.size(), 1u);
  auto record = MustParse(lines[0]);
  EXPECT_EQ(Str(record, "repo_root"), repo);
  EXPECT_EQ(Str(record, "cwd_subprocess"), repo);
}

TEST_F(Refusal, ErrorTextIsEscapedInTheAuditLine) {
  server_.Handle("GET", "/items/acme-1/n", Reply{400, {}, "<bad & worse>", "text/plain"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 1);
  auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  // Compares the undecoded line, because parsing it would turn the escapes back into the
  // characters. The final quote shows that the error text ends there.
  EXPECT_THAT(lines[0], HasSubstr(R"(400 Bad Request: \u003cbad \u0026 worse\u003e")"));
}

}  // namespace
}  // namespace ostrel::e2e
