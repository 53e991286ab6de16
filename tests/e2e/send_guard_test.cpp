// What a hostile answer or a mistyped command cannot do: send a request that
// was bound to fail (the caller would retry it, and a retried write is a
// duplicate), show a server's terminal controls as controls, or change an
// integer on its way to the server.
#include <gmock/gmock.h>

#include "e2e_harness.h"
#include "raw_server.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string TextOrEmpty(const json::Value& record, const char* key) {
  const json::Value* v = record.Find(key);
  return v && v->is_string() ? v->as_string() : "";
}

// ---- Nothing is sent for a request that cannot succeed ----

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // after "ops shop item"
  std::string error;              // the whole error text, or its start when `prefix`
  bool prefix = false;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public E2E, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, BeforeAnythingIsSent) {
  const auto& c = GetParam();
  for (const char* method : {"GET", "POST", "DELETE"}) server_.Handle(method, "*", Reply{204, {}, "", ""});
  std::vector<std::string> args = {"ops", "shop", "item"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  auto r = Run(args);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(server_.requests().empty());
  if (c.prefix) {
    EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: " + c.error));
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  } else {
    EXPECT_EQ(r.err, "ostrel-kdl-write: " + c.error + "\n");
  }
  auto record = SingleAuditRecord();
  EXPECT_EQ(record.Find("exit_code") ? record.Find("exit_code")->as_number() : 0, 1);
  EXPECT_EQ(TextOrEmpty(record, "error") + "\n", r.err.substr(std::string("ostrel-kdl-write: ").size()));
}

const std::string kUnknownJSON = "respfmt: unknown output \"JSON\" (want yaml | yaml-stream | json | text | table)";
const std::string kBadQuery = "respfmt: jmespath \"foo(\": ";

INSTANTIATE_TEST_SUITE_P(
    E2E, Refused,
    ::testing::Values(
        RefusedCase{"OutputTypoOnAWrite", {"create", "--title", "t", "--output", "JSON"}, kUnknownJSON},
        // An empty answer would have printed "ok: " whatever the name: still refused.
        RefusedCase{"OutputTypoOnAnEmptyAnswer", {"delete", "acme-1", "n", "--output", "JSON"}, kUnknownJSON},
        RefusedCase{"OutputTypoInADryRun", {"create", "--title", "t", "--output", "JSON", "--dry-run"}, kUnknownJSON},
        RefusedCase{"QueryThatDoesNotCompile", {"create", "--title", "t", "--query", "foo("}, kBadQuery, true},
        RefusedCase{"QueryThatDoesNotCompileInADryRun", {"get", "acme-1", "n", "--query", "foo(", "--dry-run"},
                    kBadQuery, true},
        RefusedCase{"EmptyLastPathValue",
                    {"delete", "acme-1", ""},
                    "delete: path argument name=\"\" is empty and cannot name a path element"},
        // Refused as empty before the restriction on owner is looked at.
        RefusedCase{"EmptyRestrictedPathValue",
                    {"get", "", "n", "--dry-run"},
                    "get: path argument owner=\"\" is empty and cannot name a path element"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Output that cannot deceive ----

using Shown = E2E;

// OSC (retitle the window, ending in BEL), CSI introduced by ESC and by the
// C1 character, and DEL, as a server might send them.
constexpr char kHostileList[] = R"([{"name":"\u001b]0;owned\u0007x","note":"\u009b2J\u007f"}])";

TEST_F(Shown, ControlsInTextAreEscaped) {
  server_.Handle("GET", "/items", Reply{200, {}, kHostileList});
  auto r = Run({"ops", "shop", "item", "list", "--output", "text"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\\x1b]0;owned\\x07x\t\\u009b2J\\x7f\n");
}

TEST_F(Shown, ControlsInTablesAreEscapedAndTakeTheirWidth) {
  server_.Handle("GET", "/items", Reply{200, {}, kHostileList});
  auto r = Run({"ops", "shop", "item", "list", "--output", "table"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "┌───────────────────┬──────────────┐\n"
            "│       NAME        │     NOTE     │\n"
            "├───────────────────┼──────────────┤\n"
            "│ \\x1b]0;owned\\x07x │ \\u009b2J\\x7f │\n"
            "└───────────────────┴──────────────┘\n");
}

TEST_F(Shown, ControlsInAnErrorLineAreEscaped) {
  server_.Handle("GET", "/items/acme-1/n", Reply{500, {}, "boom\x1b[2J\x1b]0;owned\x07\nsecond line", "text/plain"});
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: GET " + server_.url() +
                       "/items/acme-1/n -> 500 Internal Server Error: boom\\x1b[2J\\x1b]0;owned\\x07\nsecond line\n");
  // The audit line keeps the text as it came; JSON escapes it there.
  EXPECT_EQ(TextOrEmpty(SingleAuditRecord(), "error"),
            "GET " + server_.url() + "/items/acme-1/n -> 500 Internal Server Error: boom\x1b[2J\x1b]0;owned\x07\nsecond line");
}

TEST_F(Shown, ControlsInTheReasonPhraseOfAnOkLineAreEscaped) {
  RawServer raw("HTTP/1.1 204 Gone\x1b[8m\r\nConnection: close\r\n\r\n");
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = raw.url();
  auto r = RunWith({"ops", "shop", "item", "delete", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: DELETE " + raw.url() + "/items/acme-1/n -> 204 Gone\\x1b[8m\n");
}

// ---- Integers are sent exactly ----

using Exact = E2E;

TEST_F(Exact, IntegerFlagsKeepEveryDigitInQueryAndBody) {
  server_.Handle("GET", "/items", Reply{200, {}, "[]"});
  server_.Handle("POST", "/items", Reply{201, {}, R"({"id":9007199254740993})"});
  auto r = Run({"ops", "shop", "item", "list", "--limit", "9007199254740993"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Run({"ops", "shop", "item", "create", "--title", "t", "--labels", "9007199254740993,-9223372036854775808",
           "--labels", "9223372036854775807", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"id\": 9007199254740993\n}\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].raw_query, "limit=9007199254740993");
  EXPECT_EQ(reqs[1].body, R"({"labels":[9007199254740993,-9223372036854775808,9223372036854775807],"title":"t"})");
}

TEST_F(Exact, DryRunAndBodyFileShowAndSendWhatWasGiven) {
  server_.Handle("POST", "/items", Reply{201, {}, "{}"});
  auto r = Run({"ops", "shop", "item", "create", "--title", "t", "--labels", "9007199254740993", "--dry-run",
                "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"labels\": [\n      9007199254740993\n    ]"));
  home_.WriteFile("body.json", R"({"title":"t","labels":[9007199254740993]})");
  r = Run({"ops", "shop", "item", "create", "--body-file", home_.Join("body.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, R"({"labels":[9007199254740993],"title":"t"})");
}

}  // namespace
}  // namespace ostrel::e2e
