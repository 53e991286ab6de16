// Dry runs print the resolved request with every secret replaced, send
// nothing and need no credential.
#include <gmock/gmock.h>

#include "e2e_harness.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One command line, without the program name, and the complete text it must print.
struct DryCase {
  const char* name;
  std::vector<std::string> args;
  const char* plan;  // exact standard output
};
// GoogleTest finds this by argument-dependent lookup and shows the case name in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const DryCase& c, std::ostream* os) { *os << c.name; }

class DryRun : public E2E, public ::testing::WithParamInterface<DryCase> {};

TEST_P(DryRun, PrintsThePlanAndSendsNothing) {
  const auto& c = GetParam();
  // A request that slips out meets a 500 here and is also caught by the empty-requests check
  // below.
  server_.Handle("*", "*", Reply{500, {}, "must not be called"});
  // Edits a copy and passes it to RunWith, because Run would build a fresh Env() with all the
  // credentials back in place.
  auto env = Env();
  // No credential is resolved for a dry run.
  env.erase("SHOP_KEY");
  env.erase("BEAR_TOKEN");
  env.erase("QP_KEY");
  auto r = RunWith(c.args, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.plan);
  EXPECT_TRUE(server_.requests().empty());
  // The two texts are the secret flag values typed by JsonBodySecretRedacted and
  // BearerWithSecretBodyMember. For the other cases the loop holds without testing much.
  for (const auto& line : AuditLines()) {
    EXPECT_THAT(line, Not(HasSubstr("pw-typed")));
    EXPECT_THAT(line, Not(HasSubstr("1234")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, DryRun,
    ::testing::Values(
        DryCase{"HeaderTokenAsWritten",
                {"ops", "shop", "item", "get", "acme-x", "a/b", "--dry-run", "--output", "json"},
                "{\n  \"headers\": {\n    \"x-api-key\": \"\\u003credacted\\u003e\"\n  },\n  \"method\": \"GET\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/items/acme-x/a%2Fb\"\n}\n"},
        DryCase{"HeaderTokenYaml",
                {"ops", "shop", "item", "get", "acme-x", "a/b", "--dry-run"},
                "headers:\n    x-api-key: <redacted>\nmethod: GET\n"
                "url: \"{base-url:env OSTREL_E2E_BASE_URL}/items/acme-x/a%2Fb\"\n"},
        DryCase{"BearerWithSecretBodyMember",
                {"ops", "bear", "widget", "create", "--name", "n", "--pin", "1234", "--dry-run", "--output", "json"},
                "{\n  \"body\": {\n    \"name\": \"n\",\n    \"pin\": \"\\u003credacted\\u003e\"\n  },\n"
                "  \"headers\": {\n    \"Authorization\": \"Bearer \\u003credacted\\u003e\",\n"
                "    \"Content-Type\": \"application/json\"\n  },\n  \"method\": \"POST\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/widgets\"\n}\n"},
        DryCase{"QueryParamAppended",
                {"ops", "qp", "thing", "list", "--z", "1", "--dry-run", "--output", "json"},
                "{\n  \"headers\": {},\n  \"method\": \"GET\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/things?z=1\\u0026api_key=\\u003credacted\\u003e\"\n}\n"},
        DryCase{"QueryParamYaml",
                {"ops", "qp", "thing", "list", "--z", "1", "--dry-run"},
                "headers: {}\nmethod: GET\nurl: \"{base-url:env OSTREL_E2E_BASE_URL}/things?z=1&api_key=<redacted>\"\n"},
        DryCase{"QueryParamWithoutQuery",
                {"ops", "qp", "thing", "list", "--dry-run", "--output", "json"},
                "{\n  \"headers\": {},\n  \"method\": \"GET\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/things?api_key=\\u003credacted\\u003e\"\n}\n"},
        DryCase{"JsonBodySecretRedacted",
                {"ops", "shop", "item", "create", "--title", "t", "--secret", "pw-typed", "--labels", "1,2",
                 "--dry-run", "--output", "json"},
                "{\n  \"body\": {\n    \"labels\": [\n      1,\n      2\n    ],\n"
                "    \"secret\": \"\\u003credacted\\u003e\",\n    \"title\": \"t\"\n  },\n"
                "  \"headers\": {\n    \"Content-Type\": \"application/json\",\n"
                "    \"x-api-key\": \"\\u003credacted\\u003e\"\n  },\n  \"method\": \"POST\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/items\"\n}\n"},
        DryCase{"FixedBody",
                {"ops", "shop", "item", "close", "acme-1", "n", "--dry-run", "--output", "json"},
                "{\n  \"body\": {\n    \"state\": \"closed\"\n  },\n  \"headers\": {\n"
                "    \"Content-Type\": \"application/json\",\n    \"x-api-key\": \"\\u003credacted\\u003e\"\n  },\n"
                "  \"method\": \"PATCH\",\n  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/items/acme-1/n\"\n}\n"},
        DryCase{"MultipartPreview",
                {"ops", "shop", "item", "upload-attachment", "acme-1", "n", "--file", "./notes.txt", "--comment",
                 "notes", "--dry-run", "--output", "json"},
                "{\n  \"body\": {\n    \"comment\": \"notes\",\n    \"file\": \"@./notes.txt\"\n  },\n"
                "  \"headers\": {\n    \"Content-Type\": \"multipart/form-data\",\n"
                "    \"x-api-key\": \"\\u003credacted\\u003e\"\n  },\n  \"method\": \"POST\",\n"
                "  \"url\": \"{base-url:env OSTREL_E2E_BASE_URL}/items/acme-1/n/attachments\"\n}\n"},
        DryCase{"QueryNotApplied",
                {"ops", "shop", "item", "delete", "acme-1", "n", "--dry-run", "--query", "method"},
                "headers:\n    x-api-key: <redacted>\nmethod: DELETE\n"
                "url: \"{base-url:env OSTREL_E2E_BASE_URL}/items/acme-1/n\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The plan on standard output and the audit line are redacted separately, so this covers the
// second. The value after --pin is replaced while the flag itself stays, which keeps the record
// readable: --pin 1234 becomes --pin <redacted>.
TEST_F(E2E, DryRunAuditArgvHidesSecretValues) {
  auto r = Run({"ops", "bear", "widget", "create", "--name", "n", "--pin", "1234", "--dry-run"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto record = SingleAuditRecord();
  const json::Value* argv = record.Find("argv");
  // Guards the dereference in the loop below; a missing or differently typed member ends the test
  // here.
  ASSERT_TRUE(argv && argv->is_array());
  std::vector<std::string> got;
  for (const auto& a : argv->as_array()) got.push_back(a.as_string());
  // Compares the full vector, so the order, the program path in first place and the untouched
  // --name value are all checked along with the redaction.
  EXPECT_EQ(got, (std::vector<std::string>{OSTREL_E2E_PROGRAM, "ops", "bear", "widget", "create", "--name", "n",
                                           "--pin", "<redacted>", "--dry-run"}));
}

// The format name has to be checked before the plan is written. If it were checked while printing,
// part of a plan could reach standard output, which must be empty here.
TEST_F(E2E, DryRunWithUnknownOutputFailsBeforePrinting) {
  auto r = Run({"ops", "shop", "item", "get", "acme-1", "n", "--dry-run", "--output", "xml"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ostrel-kdl-write: respfmt: unknown output \"xml\" (want yaml | yaml-stream | json | text | table)\n");
}

}  // namespace
}  // namespace ostrel::e2e
