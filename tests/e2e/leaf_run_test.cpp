// Granted leaves fired against a local server: what goes over the wire and
// what the user sees.
#include <gmock/gmock.h>

#include "e2e_harness.h"
#include "raw_server.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using LeafRun = E2E;

// The raw server is used here because the request head is compared byte for byte, including how
// the path was escaped, and a decoded request could not show that.
TEST_F(LeafRun, GetEncodesPathSegmentsAndSendsCanonicalHeader) {
  // Content-Length counts the 52 bytes of JSON plus the trailing newline and two spaces, 55
  // together, so it must be recounted if the body text is edited. The padding also shows that
  // whitespace after the JSON value does not upset the parser or reach the output.
  RawServer raw(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 55\r\nConnection: close\r\n\r\n"
      "{\"owner\":\"acme-x\",\"tags\":[\"red\",\"blue\"],\"price\":2.5}\n  ");
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = raw.url();
  auto r = RunWith({"ops", "shop", "item", "get", "acme-x", "a/b c"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Members are printed in name order, so price comes before tags although the server sent tags
  // first.
  EXPECT_EQ(r.out, "owner: acme-x\nprice: 2.5\ntags:\n    - red\n    - blue\n");
  std::string head = raw.Received();
  // The slash in the second argument becomes %2F and the space %20. An unescaped slash would split
  // the name into two segments and address a different path.
  EXPECT_THAT(head, StartsWith("GET /items/acme-x/a%2Fb%20c HTTP/1.1\r\n"));
  // The appended CRLF lets the match succeed even if this header is the last line of the head and
  // has no terminator of its own there.
  EXPECT_THAT(head + "\r\n", HasSubstr("\r\nX-Api-Key: shop-secret-1\r\n"));
  EXPECT_THAT(head, Not(HasSubstr("Content-Type")));
}

TEST_F(LeafRun, QueryFlagsOfEveryTypeAreSortedAndEncoded) {
  server_.Handle("GET", "/items", Reply{200, {}, R"({"n":1})"});
  // The same text, 2000000, goes to both numeric flags so that the two number forms can be
  // compared. --in_stock stands alone, without a value, and must not swallow the --output that
  // follows it.
  auto r = Run({"ops", "shop", "item", "list", "--q", "x y/z+", "--limit", "2000000", "--min_price", "2000000",
                "--in_stock", "--output", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"n\": 1\n}\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Parameters are sorted by name rather than kept in typing order. limit keeps its integer digits
  // while min_price takes the exponent form 2e+06, whose plus sign must become %2B because a bare
  // plus in a query stands for a space. That is also why "x y/z+" turns into x+y%2Fz%2B.
  EXPECT_EQ(reqs[0].raw_query, "in_stock=true&limit=2000000&min_price=2e%2B06&q=x+y%2Fz%2B");
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), kShopKey);
  EXPECT_EQ(reqs[0].body, "");
}

TEST_F(LeafRun, FlagGivenEmptyIsSentEmptyAndUnsetFlagsAreAbsent) {
  server_.Handle("GET", "/items", Reply{200, {}, "[]"});
  auto r = Run({"ops", "shop", "item", "list", "--q", ""});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Being given on the command line decides whether a parameter is sent, not having a non-empty
  // value. So q appears with nothing after the equals sign, and limit, min_price and in_stock
  // leave no trace.
  EXPECT_EQ(reqs[0].raw_query, "q=");
}

TEST_F(LeafRun, CreateSendsSortedJsonBodyAndAuditHidesTheSecret) {
  server_.Handle("POST", "/items", Reply{201, {}, R"({"id":7})"});
  // --labels is given twice, once with a comma list, to show that both spellings add to one array.
  // The secret is joined to its flag with an equals sign, so the audit log has to cut inside a
  // single argument to hide it.
  auto r = Run({"ops", "shop", "item", "create", "--title", "T<1>", "--labels", "1,2", "--labels", "3", "--price",
                "2.5", "--secret=pw-typed"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "id: 7\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, R"({"labels":[1,2,3],"price":2.5,"secret":"pw-typed","title":"T\u003c1\u003e"})");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), kShopKey);
  auto lines = AuditLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], Not(HasSubstr("pw-typed")));
  // The flag name stays in the audit line so a reader can see that a secret was passed. The
  // placeholder is <redacted>, and its brackets carry the same JSON escapes as the body above.
  EXPECT_THAT(lines[0], HasSubstr(R"("--secret=\u003credacted\u003e")"));
}

TEST_F(LeafRun, RequiredBodyMemberMissingSendsNothing) {
  // --price alone gives a body that is not empty but still lacks title, so the check has to look
  // for the required member itself.
  auto r = Run({"ops", "shop", "item", "create", "--price", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "ostrel-kdl-write: required body field \"title\" is missing (set --title or supply it via --body-file)\n");
  EXPECT_TRUE(server_.requests().empty());
}

struct BodyFileCase {
  const char* name;
  const char* file;          // written to body.json; nullptr: no file
  // Arguments appended after --body-file and its path.
  std::vector<std::string> extra;
  int exit_code;
  const char* sent;          // body the server must see; nullptr: nothing sent
  // A nullptr here skips the stderr comparison, for a case whose message is not pinned down to the
  // last character.
  const char* err;           // exact stderr
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it, failures would show the struct as raw bytes.
void PrintTo(const BodyFileCase& c, std::ostream* os) { *os << c.name; }

class BodyFile : public E2E, public ::testing::WithParamInterface<BodyFileCase> {};

TEST_P(BodyFile, Case) {
  const auto& c = GetParam();
  // The reply is registered for the refusal cases too, so an empty request list there comes from
  // the client holding back and not from an endpoint that was left unset.
  server_.Handle("POST", "/items", Reply{201, {}, "{}"});
  if (c.file) home_.WriteFile("body.json", c.file);
  std::vector<std::string> args = {"ops", "shop", "item", "create", "--body-file", home_.Join("body.json")};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  auto r = Run(args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.err) {
    EXPECT_EQ(r.err, c.err);
  }
  auto reqs = server_.requests();
  if (c.sent) {
    // This has to be an ASSERT, since the next line indexes the first request and would read past
    // the end of an empty vector.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, c.sent);
  } else {
    EXPECT_TRUE(reqs.empty());
  }
}

// The file is parsed and written again rather than copied: 2.50 becomes 2.5, 1e2 becomes 100, and
// the members are sorted. A title in the file satisfies the required member just as --title would,
// but giving both sources is an error rather than a merge. The lambda supplies the test name
// suffix, so case names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    E2E, BodyFile,
    ::testing::Values(
        BodyFileCase{"ReEncodedSorted", R"({"title":"x","b":1,"a":[2.50,1e2]})", {}, 0,
                     R"({"a":[2.5,100],"b":1,"title":"x"})", ""},
        BodyFileCase{"RequiredMemberFromFile", R"({"title":"only"})", {}, 0, R"({"title":"only"})", ""},
        BodyFileCase{"RequiredMemberMissingFromFile", R"({"price":1})", {}, 1, nullptr,
                     "ostrel-kdl-write: required body field \"title\" is missing (set --title or supply it via "
                     "--body-file)\n"},
        BodyFileCase{"ExclusiveWithBodyFlag", R"({"title":"x"})", {"--title", "y"}, 1, nullptr,
                     "ostrel-kdl-write: --body-file and --title are mutually exclusive\n"},
        BodyFileCase{"NotAnObject", "[1]", {}, 1, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Two failures at different stages: a file that reads well but holds an array, and a path that
// cannot be read. Just the prefix is compared, because the text after the colon carries the detail
// of the underlying error. The closing check covers both runs.
TEST_F(LeafRun, BodyFileErrorsNameTheFlag) {
  home_.WriteFile("list.json", "[1]");
  auto r = Run({"ops", "shop", "item", "create", "--body-file", home_.Join("list.json")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: --body-file must hold a JSON object: "));
  r = Run({"ops", "shop", "item", "create", "--body-file", home_.Join("missing.json")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: read --body-file: "));
  EXPECT_TRUE(server_.requests().empty());
}

// The shared server decodes multipart bodies; the raw one keeps the bytes.
std::string Created(const std::string& body) {
  // The length is taken from the body, so Created("") announces zero bytes and still forms a
  // complete response.
  return "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Searching for the CRLF before the name ties the match to the start of a header line, so the name
// cannot match in the middle of another line. The offset then skips that CRLF and the ": ", four
// characters besides the name; for Content-Type that is 12 + 4 = 16. If the header is the last
// line without a CRLF, the second find returns npos and substr stops at the end of the string. The
// name is matched with exact case, and an absent header gives "".
std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST_F(LeafRun, MultipartUploadCarriesTheFileAndTheFields) {
  RawServer raw(Created(R"({"ok":true})"));
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = raw.url();
  home_.WriteFile("notes.txt", "line one\nline two\n");
  auto r = RunWith({"ops", "shop", "item", "upload-attachment", "acme-1", "n", "--file", home_.Join("notes.txt"),
                    "--comment", "hi there"},
                   env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: true\n");
  std::string head = raw.Received();
  EXPECT_THAT(head, StartsWith("POST /items/acme-1/n/attachments HTTP/1.1\r\n"));
  std::string type = HeaderValue(head, "Content-Type");
  // An ASSERT, because the boundary is cut out of this value next. With no equals sign, find would
  // return npos, and adding one wraps to 0, so the whole string would pass for the boundary.
  ASSERT_THAT(type, StartsWith("multipart/form-data; boundary="));
  std::string boundary = type.substr(type.find('=') + 1);
  std::string body = raw.Body();
  // The filename is the last component of the path given to --file; the directory is not sent.
  EXPECT_THAT(body, HasSubstr("Content-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"));
  // The file ends with its own newline, and the CRLF after it belongs to the delimiter. Matching
  // through to the boundary shows that no byte was added to or dropped from the content.
  EXPECT_THAT(body, HasSubstr("Content-Type: application/octet-stream\r\n\r\nline one\nline two\n\r\n--" + boundary));
  EXPECT_THAT(body, HasSubstr("Content-Disposition: form-data; name=\"comment\"\r\n\r\nhi there\r\n"));
  EXPECT_THAT(body, HasSubstr("--" + boundary + "--"));
  // Fields go in flag order: comment before file.
  EXPECT_LT(body.find("name=\"comment\""), body.find("name=\"file\""));
}

TEST_F(LeafRun, MultipartWithNoFieldsStillSendsTheClosingBoundary) {
  RawServer raw(Created(""));
  auto env = Env();
  env["OSTREL_E2E_BASE_URL"] = raw.url();
  auto r = RunWith({"ops", "shop", "item", "upload-attachment", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string type = HeaderValue(raw.Received(), "Content-Type");
  ASSERT_THAT(type, StartsWith("multipart/form-data; boundary="));
  std::string boundary = type.substr(type.find('=') + 1);
  // With no parts, the body is just the closing delimiter, so a multipart parser still finds the
  // end that the Content-Type header promises.
  EXPECT_EQ(raw.Body(), "--" + boundary + "--\r\n");
  // The 201 answer has an empty body, so there is nothing to render and stdout gets a status line
  // with the method, the full URL and the status instead.
  EXPECT_EQ(r.out, "ok: POST " + raw.url() + "/items/acme-1/n/attachments -> 201 Created\n");
}

// The upload file is opened before anything goes out, so a wrong path costs no half-sent request.
TEST_F(LeafRun, MissingUploadFileFailsBeforeSending) {
  auto r = Run({"ops", "shop", "item", "upload-attachment", "acme-1", "n", "--file", home_.Join("nope.txt")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: open --file: "));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LeafRun, FixedBodyIsSentAndTakesNoBodyFile) {
  server_.Handle("PATCH", "/items/acme-1/n", Reply{200, {}, R"({"state":"closed"})"});
  // The body asserted below comes from the operation's grant and not from a flag, which is why no
  // flag is given here.
  auto r = Run({"ops", "shop", "item", "close", "acme-1", "n"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "state: closed\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, R"({"state":"closed"})");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");

  // x.json is not created by this test. The error is about the flag and not about reading the
  // file, so flags are checked before the path is opened.
  r = Run({"ops", "shop", "item", "close", "acme-1", "n", "--body-file", "x.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: unknown flag --body-file"));
  // The count is still one from the first run, which shows that the second run sent nothing.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(LeafRun, EmptyNoContentAnswerPrintsTheOkLine) {
  server_.Handle("DELETE", "/items/acme-1/n", Reply{204, {}, "", ""});
  // An empty answer renders as nothing whatever the (valid) output name.
  auto r = Run({"ops", "shop", "item", "delete", "acme-1", "n", "--output", "table"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: DELETE " + server_.url() + "/items/acme-1/n -> 204 No Content\n");
}

TEST_F(LeafRun, PositionalCountIsChecked) {
  auto r = Run({"ops", "shop", "item", "get", "acme-1"});
  EXPECT_EQ(r.exit_code, 1);
  // The message lists the expected names in path order. An operation without path parameters, like
  // list below, prints empty brackets.
  EXPECT_EQ(r.err, "ostrel-kdl-write: get takes 2 positional arg(s) [owner name], got 1\n");
  r = Run({"ops", "shop", "item", "list", "extra"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ostrel-kdl-write: list takes 0 positional arg(s) [], got 1\n");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LeafRun, BearerAndQueryParamCredentialsOnTheWire) {
  server_.Handle("GET", "/widgets/w1", Reply{200, {}, R"({"id":"w1"})"});
  server_.Handle("GET", "/things", Reply{200, {}, R"({"count":2})"});
  auto r = Run({"ops", "bear", "widget", "get", "w1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The user's own parameter z shares the query string with the credential, so the check below
  // also covers how the two are combined.
  r = Run({"ops", "qp", "thing", "list", "--z", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "count: 2\n");
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Header("Authorization"), std::string("Bearer ") + kBearToken);
  // The key is sorted in with the other parameters, api_key before z. The empty Authorization
  // header checked next shows that the credential travels in one place.
  EXPECT_EQ(reqs[1].raw_query, std::string("api_key=") + kQueryKey + "&z=1");
  EXPECT_EQ(reqs[1].Header("Authorization"), "");
}

TEST_F(LeafRun, SurfaceWithOverriddenDescriptionMountsFromTheFile) {
  server_.Handle("GET", "/gadgets/g", Reply{200, {}, R"({"id":"g"})"});
  auto r = Run({"ops", "fetched", "gadget", "get", "g"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "id: g\n");
  EXPECT_EQ(r.err, "");
}

// ---- Output formats ----

struct OutputCase {
  const char* name;
  // Appended after "item list"; an empty list exercises the defaults.
  std::vector<std::string> flags;
  const char* out;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class Output : public E2E, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(Output, RendersTheResponse) {
  // The second row leaves out "ok" on purpose, so that formats with columns must decide what to do
  // with a gap.
  server_.Handle("GET", "/items", Reply{200, {}, R"([{"name":"a","price":1,"ok":true},{"name":"b","price":2.5}])"});
  std::vector<std::string> args = {"ops", "shop", "item", "list"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  auto r = Run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

// The formats treat the absent "ok" differently: the table keeps an empty cell under OK, while the
// text form drops it, so 2.5 moves up into the second column. Text and table print the boolean as
// True, YAML and JSON as true. An empty --output means YAML. The index [1] is zero-based and picks
// row b, and yaml-stream puts "---" before list elements but not before a single object.
INSTANTIATE_TEST_SUITE_P(
    E2E, Output,
    ::testing::Values(
        OutputCase{"DefaultYaml", {}, "-   name: a\n    ok: true\n    price: 1\n-   name: b\n    price: 2.5\n"},
        OutputCase{"Json",
                   {"--output", "json"},
                   "[\n  {\n    \"name\": \"a\",\n    \"ok\": true,\n    \"price\": 1\n  },\n  {\n    \"name\": \"b\",\n"
                   "    \"price\": 2.5\n  }\n]\n"},
        OutputCase{"YamlStream", {"--output", "yaml-stream"}, "---\nname: a\nok: true\nprice: 1\n---\nname: b\nprice: 2.5\n"},
        OutputCase{"Text", {"--output", "text"}, "a\tTrue\t1\nb\t2.5\n"},
        OutputCase{"Table",
                   {"--output", "table"},
                   "┌──────┬──────┬───────┐\n"
                   "│ NAME │  OK  │ PRICE │\n"
                   "├──────┼──────┼───────┤\n"
                   "│ a    │ True │ 1     │\n"
                   "│ b    │      │ 2.5   │\n"
                   "└──────┴──────┴───────┘\n"},
        OutputCase{"EmptyNameIsYaml", {"--output", "", "--query", "[1]"}, "name: b\nprice: 2.5\n"},
        OutputCase{"YamlStreamOfAnObject", {"--output", "yaml-stream", "--query", "[1]"}, "name: b\nprice: 2.5\n"},
        OutputCase{"QueryProjection", {"--query", "[].name"}, "- a\n- b\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeafRun, QueryYieldingNothingPrintsTheOkLine) {
  server_.Handle("GET", "/items", Reply{200, {}, R"([{"name":"a"}])"});
  // The first element has no such member, so the query result is null. That counts as nothing to
  // print, and the status line takes its place even though the response itself had a body.
  auto r = Run({"ops", "shop", "item", "list", "--query", "[0].missing", "--output", "text"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok: GET " + server_.url() + "/items -> 200 OK\n");
}

// An unknown output name and a query that does not compile are refused
// before the request (send_guard_test.cpp); a query that compiles but fails
// on the answer can only fail after it.
TEST_F(LeafRun, QueryFailingOnTheAnswerFailsAfterTheRequest) {
  server_.Handle("GET", "/items", Reply{200, {}, "[]"});
  // abs needs a number, and the answer is an array. The expression is well formed, so the type
  // error shows up when it is evaluated.
  auto r = Run({"ops", "shop", "item", "list", "--query", "abs(@)"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: respfmt: jmespath \"abs(@)\": "));
  // The exit code is 1 although the server has already handled the request. A caller must not read
  // a failure as proof that nothing was sent.
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace ostrel::e2e

namespace ostrel::e2e {
namespace {

TEST_F(LeafRun, NoBodyWhenNoBodyFlagIsSetOrTheFileHoldsNull) {
  server_.Handle("POST", "/widgets", Reply{201, {}, R"({"id":"w"})"});
  home_.WriteFile("null.json", "null\n");
  // Two routes to the same result: no body flag at all, and a file whose JSON value is null. Both
  // send an empty body and no Content-Type, unlike a multipart upload without fields, which still
  // sends its closing delimiter.
  auto r = Run({"ops", "bear", "widget", "create"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Run({"ops", "bear", "widget", "create", "--body-file", home_.Join("null.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& req : reqs) {
    EXPECT_EQ(req.body, "");
    EXPECT_EQ(req.Header("Content-Type"), "");
  }
}

TEST_F(LeafRun, QueryTextFormsOfNumbersAndBooleans) {
  server_.Handle("GET", "/items", Reply{200, {}, "[]"});
  // --in_stock=false needs the equals form because the bare flag means true, and the explicit
  // false is sent rather than dropped. In --limit=-3 the equals sign keeps the value attached to
  // its flag despite the leading dash.
  auto r = Run({"ops", "shop", "item", "list", "--min_price", "0.000015", "--limit=-3", "--in_stock=false"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].raw_query, "in_stock=false&limit=-3&min_price=1.5e-05");
}

}  // namespace
}  // namespace ostrel::e2e

namespace ostrel::e2e {
namespace {

// A positional value must stay one segment of the operation's path. "." and
// ".." are unreserved, so segment encoding keeps them, and an HTTP client
// that removes dot segments would then send the request to another operation
// (GET /items/acme-1/.. arrives as GET /items/, the listing) and, in deeper
// templates, let a restricted parameter be escaped: /repos/{owner}/{repo}/x
// with owner=acme-1 and repo=.. reaches /repos/x.
// A "." or ".." path value would be squashed by servers and proxies into
// another operation's path, past any restriction on its segment.
TEST_F(LeafRun, DotSegmentsAreRefusedBeforeSending) {
  // The wildcard would answer whatever path arrived, so a dot segment that slipped through would
  // show up as a successful run and an extra request.
  server_.Handle("GET", "*", Reply{200, {}, "{}"});
  for (const char* value : {"..", "."}) {
    auto r = RunWith({"ops", "shop", "item", "get", "acme-1", value}, Env());
    EXPECT_EQ(r.exit_code, 1) << value;
    EXPECT_EQ(r.err, "ostrel-kdl-write: get: path argument name=\"" + std::string(value) +
                         "\" is a dot segment and cannot name a path element\n");
  }
  // Dots inside a longer value are ordinary characters. This run must go through, which rules out
  // a check that merely looks for ".." in the text, and the count of one also shows that the two
  // refused values sent nothing.
  auto inside = RunWith({"ops", "shop", "item", "get", "acme-1", "a..b"}, Env());
  EXPECT_EQ(inside.exit_code, 0) << inside.err;
  ASSERT_EQ(server_.requests().size(), 1u);
}

TEST_F(LeafRun, CredentialWithLineBreakIsNeverSent) {
  server_.Handle("GET", "*", Reply{200, {}, "{}"});
  auto env = Env();
  // The CRLF would end the header line early, and the rest would be read as a second header. The
  // value must be refused before sending, and the error must not repeat any of it, since it is a
  // credential.
  env["SHOP_KEY"] = "k\r\nX-Evil: 1";
  auto r = RunWith({"ops", "shop", "item", "get", "acme-1", "n"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("ostrel-kdl-write: "));
  EXPECT_THAT(r.err, Not(HasSubstr("X-Evil")));
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace ostrel::e2e
