// `ostrel-kdl-write mcp` driven over pipes by a scripted client: the
// lifecycle, the tool list, calls that run exactly as their command lines
// (the gate, the restrictions, the request, the audit line), malformed input
// that never stops the server, and the cancellation of a slow call.
#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include <unistd.h>

#include "e2e_harness.h"
#include "json/encode.h"
#include "mcp/progress.h"
#include "mcp_client.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The audit tests expect this path back unchanged as the first entry of argv.
const std::string kProgram = OSTREL_E2E_PROGRAM;

json::Object Args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object out;
  for (const auto& [k, v] : members) out.Set(k, v);
  return out;
}

// Gives text for comparing whole values and for failure messages. A value that cannot be encoded
// becomes a marker, so the comparison around it fails with something to read.
std::string Encoded(const json::Value& v) {
  auto text = json::Encode(v);
  return text ? *text : "<not encodable>";
}

// Zero means that the answer carries no numeric error code. The tests expect negative codes, so a
// successful answer never passes for a refusal.
int ErrorCode(const json::Value& answer) {
  const json::Value& code = Member(Member(answer, "error"), "code");
  return code.is_number() ? static_cast<int>(code.as_number()) : 0;
}

std::string ErrorMessage(const json::Value& answer) {
  const json::Value& message = Member(Member(answer, "error"), "message");
  return message.is_string() ? message.as_string() : "";
}

// Adds to the E2E fixture the starting and ending of a server and the decoding of its audit log. A
// test takes Start when it looks at what happens before initialize, Ready when the session is only
// a means, and StartWith when it changes the environment. The server's end should come before
// requests and audit lines are counted, since a running server could still add some.
class Mcp : public E2E {
 protected:
  std::unique_ptr<McpClient> Start(const std::string& program = kProgram) const {
    return StartWith(program, Env());
  }
  std::unique_ptr<McpClient> StartWith(const std::string& program,
                                       const std::map<std::string, std::string>& env) const {
    return std::make_unique<McpClient>(program, env, home_.path());
  }
  // A started and initialized client.
  std::unique_ptr<McpClient> Ready(const std::string& program = kProgram) const {
    auto client = Start(program);
    client->Initialize();
    return client;
  }
  // Keeps the order of AuditLines, on which the tests rely when they compare records by index.
  std::vector<json::Value> AuditRecords() const {
    std::vector<json::Value> out;
    for (const auto& line : AuditLines()) out.push_back(MustParse(line));
    return out;
  }
  // Ends the server as a client does and checks it left cleanly.
  static void Finish(McpClient& client) {
    // The wait comes first, so the second check sees everything written up to the exit. Standard
    // error must be empty, which is why tests of cancelled calls, whose end is reported there, use
    // CloseAndWait themselves.
    EXPECT_EQ(client.CloseAndWait(), 0) << client.Stderr();
    EXPECT_EQ(client.Stderr(), "");
  }
};

TEST_F(Mcp, AnswersPingButNothingElseBeforeInitialize) {
  auto client = Start();
  // The refusal does not end the connection: the same client goes on to ping and then to
  // initialize.
  json::Value early = client->Request("tools/list");
  EXPECT_EQ(ErrorCode(early), -32002) << Encoded(early);
  EXPECT_EQ(Encoded(Member(client->Request("ping"), "result")), "{}");

  json::Value init = Member(client->Initialize(), "result");
  EXPECT_EQ(Encoded(Member(init, "serverInfo")), R"({"name":"ostrel-kdl-write","version":"v0.0.0-e2e"})");
  EXPECT_EQ(Encoded(Member(init, "capabilities")), R"({"tools":{"listChanged":false}})");
  // A second initialize in one session is an error, yet the session survives it, as the tools/list
  // after it shows.
  json::Object again;
  again.Set("protocolVersion", "2025-11-25");
  EXPECT_EQ(ErrorCode(client->Request("initialize", again)), -32600);
  EXPECT_TRUE(Member(client->Request("tools/list"), "result").is_object());
  Finish(*client);
  // Pings, listings and the handshake run no verb, so they leave no audit line.
  EXPECT_TRUE(AuditLines().empty());
}

struct VersionCase {
  const char* asked;
  const char* answered;
};
// GoogleTest finds this overload by the argument's type and prints the asked version when a case
// fails; without it the struct would show as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.asked; }

class McpVersion : public Mcp, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(McpVersion, AnswersTheClientsVersionWhenSpokenElseTheNewest) {
  auto client = Start();
  // The request is built by hand because Initialize always asks for 2025-11-25.
  json::Object params;
  params.Set("protocolVersion", GetParam().asked);
  json::Value answer = client->Request("initialize", params);
  EXPECT_EQ(Member(Member(answer, "result"), "protocolVersion"), json::Value(GetParam().answered)) << Encoded(answer);
  Finish(*client);
}

// The first four versions come back as asked. The last is unknown, and initialize answers it with
// 2025-11-25 rather than with an error, leaving it to the client to go on or not.
INSTANTIATE_TEST_SUITE_P(E2E, McpVersion,
                         ::testing::Values(VersionCase{"2025-11-25", "2025-11-25"},
                                           VersionCase{"2025-06-18", "2025-06-18"},
                                           VersionCase{"2025-03-26", "2025-03-26"},
                                           VersionCase{"2024-11-05", "2024-11-05"},
                                           VersionCase{"2099-01-01", "2025-11-25"}));

TEST_F(Mcp, ListsGrantedLeavesAsToolsAndDeniedVerbsInTheInstructions) {
  auto client = Start();
  json::Value init = Member(client->Initialize(), "result");
  json::Value list = Member(client->Request("tools/list"), "result");
  // Keyed by name, so the checks below do not depend on the order of the list. A name listed twice
  // would collapse into one entry here; ServesTheStatelessRevisionWithoutInitialize counts the
  // array itself.
  std::map<std::string, json::Value> tools;
  for (const auto& tool : Member(list, "tools").as_array()) tools[Member(tool, "name").as_string()] = tool;
  std::set<std::string> names;
  for (const auto& [name, tool] : tools) names.insert(name);
  // The set is compared whole: a tool too many fails the test just as a missing one does, and the
  // denied purge and drop must both be absent.
  EXPECT_EQ(names, (std::set<std::string>{"ops_bear_widget_create", "ops_bear_widget_get", "ops_fetched_gadget_get",
                                          "ops_qp_thing_list", "ops_shop_item_close", "ops_shop_item_create",
                                          "ops_shop_item_delete", "ops_shop_item_get", "ops_shop_item_list",
                                          "ops_shop_item_upload-attachment"}));
  // Denied verbs are no tools; the instructions say what the policy says.
  std::string instructions = Member(init, "instructions").as_string();
  // The newlines on both sides pin each entry to a line of its own. The purge entry has its own
  // wording, while the drop entry has a general sentence that names the denied verb and noun.
  EXPECT_THAT(instructions, HasSubstr("\n- ops shop item purge: purging is irreversible; archive the item instead\n"));
  EXPECT_THAT(instructions,
              HasSubstr("\n- ops shop item drop: denied by policy: this guardrail forbids `drop item`\n"));

  // A reference into a std::map stays valid when later lookups with tools[...] insert an entry.
  const json::Value& get = tools["ops_shop_item_get"];
  EXPECT_EQ(Member(get, "description"), json::Value("Fetch one item. (GET /items/{owner}/{name})"));
  // Comparing the encoded text checks the whole schema at once, so an added property would show.
  // The properties dry_run and query stand beside the path's own parameters, but only owner and
  // name are required.
  EXPECT_EQ(Encoded(Member(get, "inputSchema")),
            R"({"additionalProperties":false,"properties":{)"
            R"("dry_run":{"description":"print the resolved request without firing it","type":"boolean"},)"
            R"("name":{"description":"path parameter {name}","type":"string"},)"
            R"("owner":{"description":"path parameter {owner}","type":"string"},)"
            R"("query":{"description":"JMESPath projection applied to the response","type":"string"}},)"
            R"("required":["owner","name"],"type":"object"})");
  // The get tool has no destructiveHint at all, whereas the delete tool states both that it
  // destroys and that it is not read-only.
  EXPECT_EQ(Encoded(Member(get, "annotations")), R"({"openWorldHint":true,"readOnlyHint":true})");
  EXPECT_EQ(Encoded(Member(tools["ops_shop_item_delete"], "annotations")),
            R"({"destructiveHint":true,"openWorldHint":true,"readOnlyHint":false})");
  // The API's summary and the start of its description, on one line and
  // cut after a word; the request alone where the API says nothing.
  std::string listText = Member(tools["ops_shop_item_list"], "description").as_string();
  EXPECT_THAT(listText, StartsWith("List the items Lists the items of the shop, newest first. Filters combine: an item"));
  EXPECT_THAT(listText, ::testing::EndsWith(" the shop's currency, and an item without a price never matches a price "
                                        "filter. Items out of stock are... (GET /items)"));
  // The limit of 300 counts the prose alone. The tail of dots and request, "... (GET /items)", is
  // 16 characters more, so the whole may reach 316.
  EXPECT_LE(listText.size(), 300u + std::string("... (GET /items)").size());
  EXPECT_EQ(Member(tools["ops_qp_thing_list"], "description"), json::Value("GET /things"));

  const json::Value& create = Member(Member(tools["ops_shop_item_create"], "inputSchema"), "properties");
  EXPECT_EQ(Encoded(Member(create, "labels")),
            R"({"description":"label ids","items":{"type":"integer"},"type":"array"})");
  // The schema marks this member as a secret; the dry-run test below follows the same member and
  // expects it redacted.
  EXPECT_EQ(Encoded(Member(create, "secret")), R"({"format":"password","type":"string","writeOnly":true})");
  EXPECT_EQ(Member(Member(create, "body"), "type"), json::Value("object"));
  EXPECT_EQ(Member(Member(create, "price"), "type"), json::Value("number"));
  // The API requires the title, which the whole body may hold instead.
  EXPECT_EQ(Encoded(Member(Member(tools["ops_shop_item_create"], "inputSchema"), "required")), R"(["title"])");
  EXPECT_THAT(Member(Member(create, "body"), "description").as_string(),
              HasSubstr("given, it must hold the required members (title)"));
  Finish(*client);
}

TEST_F(Mcp, CallsAGetLeafAsItsCommandLine) {
  // The reply has owner first and n last, while the expected results have n first: the tool
  // re-encodes the decoded reply with sorted keys instead of passing the bytes on.
  server_.Handle("GET", "/items/acme-x/w", Reply{200, {}, R"({"owner":"acme-x","tags":["red","blue"],"n":12})"});
  auto client = Ready();
  json::Value result = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "w"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(false));
  EXPECT_EQ(Encoded(Member(result, "structuredContent")), R"({"n":12,"owner":"acme-x","tags":["red","blue"]})");
  EXPECT_EQ(ResultText(result), R"({"n":12,"owner":"acme-x","tags":["red","blue"]})");
  // A projection that is no object is wrapped for structuredContent only.
  json::Value projected =
      client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "w"}, {"query", "tags"}}));
  EXPECT_EQ(Encoded(Member(projected, "structuredContent")), R"({"result":["red","blue"]})");
  EXPECT_EQ(ResultText(projected), R"(["red","blue"])");
  Finish(*client);

  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The call's arguments hold no credential; the server adds the key header itself.
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), kShopKey);
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[0], "verb"), json::Value("ostrel-kdl-write.ops.shop.item.get"));
  // The path parameters become positional arguments in the order of the path, owner before name.
  // The --output=json at the end is there although the call did not ask for it, and in the second
  // record the query stands before it.
  EXPECT_EQ(Encoded(Member(records[0], "argv")),
            Encoded(json::Array{kProgram, "ops", "shop", "item", "get", "acme-x", "w", "--output=json"}));
  EXPECT_EQ(Encoded(Member(records[1], "argv")), Encoded(json::Array{kProgram, "ops", "shop", "item", "get", "acme-x",
                                                                     "w", "--query=tags", "--output=json"}));
  EXPECT_EQ(Member(records[1], "exit_code"), json::Value(0));
}

TEST_F(Mcp, DryRunsSendNothingAndKeepSecretsOutOfTheAuditLine) {
  // This handler takes any request and answers 500, so a dry run that sent something would show
  // both in its result and in the list of requests.
  server_.Handle("*", "*", Reply{500, {}, "must not be called"});
  auto client = Ready();
  // The secret is given in both ways a caller has: here as a property of its own, and in the next
  // call as a member of the whole body. Each way has to redact it.
  json::Value flags = client->Call("ops_shop_item_create", Args({{"title", "T"},
                                                                  {"secret", "pw-typed"},
                                                                  {"labels", json::Array{1, 2}},
                                                                  {"dry_run", true}}));
  EXPECT_EQ(Member(flags, "isError"), json::Value(false)) << ResultText(flags);
  EXPECT_EQ(Encoded(Member(Member(flags, "structuredContent"), "body")),
            R"({"labels":[1,2],"secret":"\u003credacted\u003e","title":"T"})");
  json::Value body = client->Call(
      "ops_shop_item_create", Args({{"body", json::Object::FromMembers({{"title", "B"}, {"secret", "pw-typed"}})},
                                    {"dry_run", true}}));
  EXPECT_EQ(Encoded(Member(Member(body, "structuredContent"), "body")),
            R"({"secret":"\u003credacted\u003e","title":"B"})");
  EXPECT_THAT(ResultText(body), Not(HasSubstr("pw-typed")));
  Finish(*client);

  EXPECT_TRUE(server_.requests().empty());
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u);
  // The array [1,2] becomes a repeated flag, --labels=1 and --labels=2. The body flags stand in
  // order of name although the call gave title first, and --dry-run and --output=json follow them.
  EXPECT_EQ(Encoded(Member(records[0], "argv")),
            Encoded(json::Array{kProgram, "ops", "shop", "item", "create", "--labels=1", "--labels=2",
                                "--secret=<redacted>", "--title=T", "--dry-run", "--output=json"}));
  // The body travels in a private file named on the line, gone after the call.
  const json::Array& argv = Member(records[1], "argv").as_array();
  // Calling back() on an empty array would be undefined, so the test must stop here in that case.
  ASSERT_FALSE(argv.empty());
  std::string file = argv.back().as_string();
  EXPECT_THAT(file, StartsWith("--body-file="));
  // The prefix "--body-file=" is 12 characters long, so substr(12) leaves the bare path. A nonzero
  // result from access means that no such file is found.
  EXPECT_NE(access(file.substr(12).c_str(), F_OK), 0) << file;
  // The raw lines are searched, not single members, so the secret would be found under any key.
  for (const auto& line : AuditLines()) EXPECT_THAT(line, Not(HasSubstr("pw-typed")));
}

TEST_F(Mcp, AFailedRequestIsAnErrorResultThatKeepsTheCredentialOut) {
  // The server quotes the request's credential back in its error body.
  server_.Handle("GET", "/items/acme-x/w", Reply{401, {}, std::string(R"({"message":"bad key )") + kShopKey + "\"}"});
  auto client = Ready();
  json::Value result = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "w"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(true));
  EXPECT_EQ(Member(Member(result, "structuredContent"), "kind"), json::Value("upstream_failed"));
  EXPECT_THAT(ResultText(result), HasSubstr("\nhint: the API rejected the request"));
  // The marker shows that the API's message came through at all. Without this check an empty
  // result would satisfy the next line, which only asks that the key be absent. Both search the
  // encoded result and so cover its text and its structuredContent together.
  EXPECT_THAT(Encoded(result), HasSubstr("bad key \\u003credacted\\u003e"));
  EXPECT_THAT(Encoded(result), Not(HasSubstr(kShopKey)));
  Finish(*client);
}

struct RefusalCase {
  const char* name;
  const char* tool;
  std::vector<std::pair<const char*, const char*>> arguments;
  const char* text;  // the whole result text
  // What the audit line records about the gate. A restriction refuses a call that the gate let
  // pass, so its line says accept even though the call is denied; the metacharacter cases say
  // reject.
  const char* decision;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class McpRefusal : public Mcp, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(McpRefusal, IsAnErrorResultAndSendsNothing) {
  const auto& c = GetParam();
  // The API would answer any request with success, so the refusal can come only from the server
  // under test.
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  auto client = Ready();
  json::Object arguments;
  // All values are strings, so the cases reach the policy instead of failing on a type.
  for (const auto& [k, v] : c.arguments) arguments.Set(k, v);
  json::Value result = client->Call(c.tool, arguments);
  EXPECT_EQ(Member(result, "isError"), json::Value(true));
  EXPECT_EQ(ResultText(result), c.text);
  EXPECT_EQ(Member(Member(result, "structuredContent"), "kind"), json::Value("policy_denied"));
  // The server goes on serving.
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  Finish(*client);
  // This and the single audit record belong together: a refused call sends nothing, but it is
  // still logged, with exit code 1.
  EXPECT_TRUE(server_.requests().empty());
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "decision"), json::Value(c.decision));
  EXPECT_EQ(Member(records[0], "exit_code"), json::Value(1));
}

// Both counts in the gate's message start at zero: "acme-x" is positional[0] and "a;b" is
// positional[1], and the semicolon stands at index 1 within it. The owner there is inside the
// restricted scope, so the metacharacter is the one thing wrong. The lambda turns the case name
// into a part of the test's name, where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    E2E, McpRefusal,
    ::testing::Values(
        RefusalCase{"Restriction",
                    "ops_shop_item_get",
                    {{"owner", "other"}, {"name", "w"}},
                    "ostrel-kdl-write: argument owner=\"other\" is outside the allowed scope (restrict owner matches "
                    "[acme-*])\nhint: supply a value within the restricted scope, or widen the `restrict` clause",
                    "accept"},
        RefusalCase{"GateOnAPositional",
                    "ops_shop_item_get",
                    {{"owner", "acme-x"}, {"name", "a;b"}},
                    "ostrel-kdl-write: policy: shell metacharacter rejected: arg positional[1] contains ';' at index 1"
                    "\nhint: move the positional argument with the metacharacter into a file and pass it by path, or "
                    "set allow_metacharacters on the verb if it is known-safe",
                    "reject"},
        RefusalCase{"GateOnAQueryFlag",
                    "ops_shop_item_list",
                    {{"q", "x|y"}},
                    "ostrel-kdl-write: policy: shell metacharacter rejected: arg q contains '|' at index 1\nhint: move "
                    "the flag value with the metacharacter into a file and pass it by path (a --<flag>-file or a "
                    "file:// URL), or set allow_metacharacters on the verb if it is known-safe",
                    "reject"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadLineCase {
  const char* name;
  std::string line;
  int code;
  // Kept as encoded text, so that null, the number 7 and the string "bad" differ in type as well
  // as in content.
  const char* id;       // the answer's id, encoded
  const char* message;  // a part of the answer's message
};

// Pastes the arguments in as JSON text, so they must be valid JSON themselves; what is wrong in
// these cases is a type or a property name. The fixed id "bad" also shows that a string id comes
// back as a string.
std::string CallLine(const char* arguments) {
  return std::string(R"({"jsonrpc":"2.0","id":"bad","method":"tools/call","params":{"name":"ops_shop_item_list",)") +
         R"("arguments":)" + arguments + "}}";
}

TEST_F(Mcp, BadLinesAreAnsweredAndNeverStopTheServer) {
  // The id column shows what could be read of each line: null where no request object was taken
  // from it, the request's own id otherwise. The last case is one byte longer than the limit and
  // consists of spaces. Its code is -32600 and not the -32700 of text that does not parse, so it
  // is refused for its length.
  const std::vector<BadLineCase> cases = {
      {"NotJson", "{\"jsonrpc\":\"2.0\",", -32700, "null", "parse error"},
      {"NotAnObject", "[1,2]", -32600, "null", "batches are not supported"},
      {"NoMethod", R"({"jsonrpc":"2.0","id":7})", -32600, "7", "the request has no \"method\""},
      {"WrongVersion", R"({"jsonrpc":"1.0","id":8,"method":"ping"})", -32600, "8", "\"jsonrpc\" must be \"2.0\""},
      {"UnknownMethod", R"({"jsonrpc":"2.0","id":9,"method":"resources/list"})", -32601, "9",
       "method not found: \"resources/list\""},
      {"UnknownTool",
       R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"ops_shop_item_melt","arguments":{}}})",
       -32602, "10", "unknown tool \"ops_shop_item_melt\""},
      {"MissingRequired",
       R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"ops_shop_item_get",)"
       R"("arguments":{"owner":"a"}}})",
       -32602, "11", "ops_shop_item_get: missing required property \"name\""},
      {"WrongType", CallLine(R"({"limit":"5"})"), -32602, "\"bad\"",
       "ops_shop_item_list: property \"limit\": expected integer, got string"},
      {"UnknownProperty", CallLine(R"({"bogus":1})"), -32602, "\"bad\"", "unknown property \"bogus\""},
      {"TooLong", std::string(OSTREL_MCP_MAX_LINE_BYTES + 1, ' '), -32600, "null", "the most one line may hold"},
  };
  auto client = Ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client->SendLine(c.line);
    // Next takes whatever comes first, since the id may be null. If the server answered one bad
    // line twice, the ping's AnswerTo would put the extra answer into the inbox, and the next case
    // would receive it here and fail.
    auto answer = client->Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(ErrorCode(*answer), c.code) << Encoded(*answer);
    EXPECT_EQ(Encoded(Member(*answer, "id")), c.id);
    EXPECT_THAT(ErrorMessage(*answer), HasSubstr(c.message));
    EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  }
  // Nothing of the above ran a verb; a good call after them runs and is audited.
  json::Value result = client->Call("ops_shop_item_list", Args({{"dry_run", true}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(false));
  Finish(*client);
  // The one line belongs to the dry run above, so dry runs are audited and the refused lines are
  // not.
  EXPECT_EQ(AuditLines().size(), 1u);
}

// An id comes back as it was sent, however wide a number it is: from an
// answer of the session, an error answer, and a tool call's answer from the
// worker. (Decoded, a 30-digit id and its double read the same: the test
// reads the lines as written.)
TEST_F(Mcp, IdsComeBackExactlyAsSent) {
  auto client = Ready();
  // Each id is JSON text pasted into the line as it stands, which is why the string brings its own
  // quotes. 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold, and
  // 12.50 and 1E+2 would lose their spelling if they were decoded and written anew.
  for (std::string id : {"123456789012345678901234567890", "-98765432109876543210", "9007199254740993", "12.50",
                         "1E+2", R"("Ab")"}) {
    SCOPED_TRACE(id);
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    // A missing line becomes an empty string, so it fails as a mismatch instead of being read from
    // an empty optional.
    EXPECT_EQ(client->NextLine().value_or(""), R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"resources/list"})");
    // The keys are sorted, so the error object comes before the id. The match begins at that
    // object's closing brace and runs to the end of the message.
    EXPECT_THAT(client->NextLine().value_or(""), HasSubstr(R"(},"id":)" + id + R"(,"jsonrpc":"2.0"})"));
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id +
                     R"(,"method":"tools/call","params":{"name":"ops_shop_item_list","arguments":{"dry_run":true}}})");
    // The result's content is left open here: only the id and its place in the line are of
    // interest.
    EXPECT_THAT(client->NextLine().value_or(""), StartsWith(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{)"));
  }
  Finish(*client);
}

TEST_F(Mcp, CancelledCallStopsItsRequestAndGetsNoAnswer) {
  // Shared, because the handler belongs to server_, which lives longer than this test's local
  // variables.
  auto release = std::make_shared<std::atomic<bool>>(false);
  server_.Handle("GET", "/items/acme-x/slow", [release](const test::RecordedRequest&) {
    // Holds the reply back for up to 300 times 50 ms, 15 seconds, or until it is released. The
    // bound lets the handler end even when a failed assertion leaves the test early.
    for (int i = 0; i < 300 && !release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Reply{200, {}, "{}"};
  });
  auto client = Ready();
  // Written as a raw line, because Call would wait for an answer that is not meant to come.
  client->SendLine(
      R"({"jsonrpc":"2.0","id":50,"method":"tools/call","params":{"name":"ops_shop_item_get",)"
      R"("arguments":{"owner":"acme-x","name":"slow"}}})");
  // Waits up to 200 times 25 ms, 5 seconds, for the request to reach the API. A cancellation sent
  // sooner could meet a call that has nothing in flight.
  for (int i = 0; i < 200 && server_.requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(server_.requests().size(), 1u);
  // The server reads and answers while the call runs.
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  // The clock starts before the notification is sent. The limit of 5 seconds lies well below the
  // 15 for which the handler can hold its reply, so passing means that the request was broken off
  // and not waited out.
  auto start = std::chrono::steady_clock::now();
  json::Object cancel;
  cancel.Set("requestId", 50);
  cancel.Set("reason", "the user changed their mind");
  client->Notify("notifications/cancelled", cancel);
  // The call's end is seen in its audit line; its answer never comes.
  for (int i = 0; i < 200 && AuditLines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  // An answer to call 50 that arrived before the ping's would be in the inbox, where Next looks
  // first; one that comes late has another 300 ms to show itself.
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(300)).has_value());
  // Lets the handler return now instead of running out its wait.
  release->store(true);
  // Unanswered, the call's end is told on standard error.
  EXPECT_EQ(client->CloseAndWait(), 0);
  EXPECT_EQ(client->Stderr(),
            "ostrel-kdl-write: GET \"" + server_.url() + "/items/acme-x/slow\": context canceled\n");
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "exit_code"), json::Value(1));
  EXPECT_THAT(Member(records[0], "error").as_string(), HasSubstr("cancel"));
}

// A client that gives up on a call sequence while its second call is out:
// the first call's change is undone all the same, and the outcome is in the
// audit line and on standard error.
TEST_F(Mcp, CancelledCallSequenceStillRollsBack) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  server_.Handle("POST", "/deployments", Reply{201, {}, R"({"id":"d1"})"});
  // Only the second call is held back, for at most 300 times 20 ms, 6 seconds. The first has been
  // answered with the id d1 by then, so there is one completed step to undo.
  server_.Handle("POST", "/routes", [release](const test::RecordedRequest&) {
    for (int i = 0; i < 300 && !release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Reply{201, {}, R"({"id":"r1"})"};
  });
  server_.Handle("DELETE", "/deployments/*", Reply{204, {}, "", ""});
  auto env = Env();
  env["FLOW_KEY"] = "flow-secret-4";
  auto client = StartWith(OSTREL_E2E_FLOW_PROGRAM, env);
  client->Initialize();
  client->SendLine(
      R"({"jsonrpc":"2.0","id":60,"method":"tools/call","params":{"name":"ops_flow_action_rollout",)"
      R"("arguments":{"name":"web"}}})");
  // Two requests mean that the first call is complete and the second is out, which is the moment
  // this test needs.
  for (int i = 0; i < 200 && server_.requests().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(server_.requests().size(), 2u);
  json::Object cancel;
  cancel.Set("requestId", 60);
  client->Notify("notifications/cancelled", cancel);
  // One message serves both places: the rollout's audit record holds it as it is, and standard
  // error has it after the program's name. It counts one step, the deployment, because the route
  // was never confirmed.
  const std::string error = "call 2 (create): POST \"" + server_.url() +
                            "/routes\": context canceled; rolled back 1 completed step(s)";
  // The fourth line is the rollout's own and follows the one of the delete that undoes the
  // deployment. The route's handler is released only after this wait, since an earlier reply could
  // let the second call succeed.
  for (int i = 0; i < 200 && AuditLines().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  release->store(true);
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(300)).has_value());
  EXPECT_EQ(client->CloseAndWait(), 0);
  EXPECT_EQ(client->Stderr(), "ostrel-kdl-write: " + error + "\n");
  std::vector<std::string> sent;
  for (const auto& r : server_.requests()) sent.push_back(r.method + " " + r.path);
  // The deleted path ends in d1, the id from the first call's reply. Nothing is deleted under
  // /routes.
  EXPECT_EQ(sent, (std::vector<std::string>{"POST /deployments", "POST /routes", "DELETE /deployments/d1"}));
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(Member(records[2], "verb"), json::Value("ostrel-kdl-write.ops.flow.deployment.delete"));
  EXPECT_EQ(Member(records[2], "exit_code"), json::Value(0));
  EXPECT_EQ(Member(records[3], "verb"), json::Value("ostrel-kdl-write.ops.flow.action.rollout"));
  EXPECT_EQ(Member(records[3], "error"), json::Value(error));
}

TEST_F(Mcp, ActionsAreToolsAndLeaveEveryAuditLine) {
  server_.Handle("GET", "/jobs", Reply{200, {}, R"([{"id":7,"status":"done"}])"});
  auto env = Env();
  env["FLOW_KEY"] = "flow-secret-4";
  auto client = StartWith(OSTREL_E2E_FLOW_PROGRAM, env);
  client->Initialize();
  json::Value list = Member(client->Request("tools/list"), "result");
  std::map<std::string, json::Value> tools;
  for (const auto& tool : Member(list, "tools").as_array()) tools[Member(tool, "name").as_string()] = tool;
  // The checks below use tools[...], which would add an empty entry for a missing name, so
  // presence is asserted first.
  ASSERT_TRUE(tools.contains("ops_flow_action_await-job"));
  ASSERT_TRUE(tools.contains("ops_flow_item_list-all"));
  // The rollout's compensations delete; the poll only reads.
  EXPECT_EQ(Member(Member(tools["ops_flow_action_rollout"], "annotations"), "destructiveHint"), json::Value(true));
  EXPECT_EQ(Member(Member(tools["ops_flow_action_await-job"], "annotations"), "readOnlyHint"), json::Value(true));
  EXPECT_EQ(Encoded(Member(tools["ops_flow_action_rollout"], "inputSchema")),
            R"({"additionalProperties":false,"properties":{"dry_run":{"description":"print the action plan (the call )"
            R"(sequence and compiled until) without firing it","type":"boolean"},"name":{"description":"deployment )"
            R"(name","type":"string"}},"required":["name"],"type":"object"})");

  // The API reports the job as done at once, so the poll ends after one request. That gives the
  // two audit lines below, one for the request and one for the action.
  json::Value result = client->Call("ops_flow_action_await-job", Args({{"job", "7"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(false)) << ResultText(result);
  EXPECT_EQ(ResultText(result), R"([{"id":7,"status":"done"}])");
  Finish(*client);

  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[0], "verb"), json::Value("ostrel-kdl-write.ops.flow.job.list"));
  EXPECT_EQ(Member(records[1], "verb"), json::Value("ostrel-kdl-write.ops.flow.action.await-job"));
  // Both records carry the action's command line, as the request inside it has none of its own.
  // Only the verb tells them apart.
  std::string argv = Encoded(json::Array{OSTREL_E2E_FLOW_PROGRAM, "ops", "flow", "action", "await-job", "--job=7",
                                         "--output=json"});
  EXPECT_EQ(Encoded(Member(records[0], "argv")), argv);
  EXPECT_EQ(Encoded(Member(records[1], "argv")), argv);
}

// The `_meta` of a request sent in the stateless revision.
json::Object Stateless(json::Object params = {}, const char* version = "2026-07-28") {
  // In this revision each request names its version and the client's capabilities itself, since no
  // handshake has fixed them. The same tools/list without this object counts as a session request
  // and gets -32002 before initialize.
  json::Object meta;
  meta.Set("io.modelcontextprotocol/protocolVersion", version);
  meta.Set("io.modelcontextprotocol/clientCapabilities", json::Object());
  meta.Set("io.modelcontextprotocol/clientInfo", Args({{"name", "scripted-test-client"}, {"version", "1"}}));
  params.Set("_meta", std::move(meta));
  return params;
}

// For tests that need the whole answer or add _meta: Call returns the "result" member alone, so
// the code and message of an error answer would be lost.
json::Object CallParams(const std::string& tool, json::Object arguments) {
  json::Object params;
  params.Set("name", tool);
  params.Set("arguments", std::move(arguments));
  return params;
}

TEST_F(Mcp, ServesTheStatelessRevisionWithoutInitialize) {
  server_.Handle("GET", "/items/acme-x/w", Reply{200, {}, R"({"n":1})"});
  // No initialize is sent in this test, so whatever succeeds does so on the strength of _meta
  // alone.
  auto client = Start();
  json::Value discover = Member(client->Request("server/discover", Stateless()), "result");
  EXPECT_EQ(Member(discover, "resultType"), json::Value("complete"));
  // The newest version stands first. The other four are those that initialize accepts.
  EXPECT_EQ(Encoded(Member(discover, "supportedVersions")),
            R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])");
  EXPECT_EQ(Encoded(Member(discover, "capabilities")), R"({"tools":{"listChanged":false}})");
  EXPECT_EQ(Encoded(Member(discover, "_meta")),
            R"({"io.modelcontextprotocol/serverInfo":{"name":"ostrel-kdl-write","version":"v0.0.0-e2e"}})");
  EXPECT_THAT(Member(discover, "instructions").as_string(), HasSubstr("- ops shop item purge: purging is irreversible"));
  // Caching hints: the list changes only with the program and its settings.
  json::Value list = Member(client->Request("tools/list", Stateless()), "result");
  // Ten is the number of names in the set that
  // ListsGrantedLeavesAsToolsAndDeniedVerbsInTheInstructions expects.
  EXPECT_EQ(Member(list, "tools").as_array().size(), 10u);
  for (const json::Value* r : {&discover, &list}) {
    // 3600000 ms is one hour.
    EXPECT_EQ(Member(*r, "ttlMs"), json::Value(3600000)) << Encoded(*r);
    EXPECT_EQ(Member(*r, "cacheScope"), json::Value("public"));
  }
  json::Value call = Member(
      client->Request("tools/call", Stateless(CallParams("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "w"}})))),
      "result");
  EXPECT_EQ(Member(call, "resultType"), json::Value("complete"));
  EXPECT_EQ(Member(call, "isError"), json::Value(false)) << Encoded(call);
  EXPECT_EQ(ResultText(call), R"({"n":1})");
  // A session request is still refused before initialize.
  EXPECT_EQ(ErrorCode(client->Request("tools/list")), -32002);
  Finish(*client);
  // Only the tool call is audited; server/discover and the two listings leave no line.
  EXPECT_EQ(AuditLines().size(), 1u);
}

TEST_F(Mcp, RefusesWhatEachRevisionDoesNotKnow) {
  auto client = Start();
  // Here an unknown version is an error, unlike in initialize, which answers with a version of its
  // own. The error's data lists the supported ones, so a client can choose and ask again.
  json::Value unsupported = client->Request("tools/list", Stateless({}, "2030-01-01"));
  EXPECT_EQ(ErrorCode(unsupported), -32022) << Encoded(unsupported);
  EXPECT_EQ(Encoded(Member(Member(unsupported, "error"), "data")),
            R"({"requested":"2030-01-01","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26",)"
            R"("2024-11-05"]})");
  // A version alone is not enough: the client's capabilities are missing, and the request is
  // refused as having invalid parameters.
  json::Object noCapabilities;
  noCapabilities.Set("_meta", Args({{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}));
  EXPECT_EQ(ErrorCode(client->Request("tools/list", noCapabilities)), -32602);
  // server/discover belongs to the stateless revision, so without _meta its parameters are
  // invalid. A ping is the reverse: with that _meta the method is not found, although a session
  // answers it.
  EXPECT_EQ(ErrorCode(client->Request("server/discover")), -32602);
  EXPECT_EQ(ErrorCode(client->Request("ping", Stateless())), -32601);

  json::Value statelessUnknown = client->Request("tools/call", Stateless(CallParams("ops_shop_item_melt", {})));
  EXPECT_EQ(ErrorCode(statelessUnknown), -32602);
  EXPECT_THAT(ErrorMessage(statelessUnknown), HasSubstr("unknown tool \"ops_shop_item_melt\""));
  // The refusals so far do not stand in the way of a session. The same unknown tool is asked for
  // again, to show that both revisions give one code and one message.
  client->Initialize();
  json::Value sessionUnknown = client->Request("tools/call", CallParams("ops_shop_item_melt", {}));
  EXPECT_EQ(ErrorCode(sessionUnknown), -32602);
  EXPECT_THAT(ErrorMessage(sessionUnknown), HasSubstr("unknown tool \"ops_shop_item_melt\""));
  Finish(*client);
  EXPECT_TRUE(AuditLines().empty());
}

TEST_F(Mcp, ADeniedVerbsNameIsAnsweredWithItsPolicyMessage) {
  auto client = Ready();
  // The denied verb is missing from tools/list, but its name is still known. An invented name such
  // as ops_shop_item_melt gets a protocol error, while this one gets a result with isError set,
  // whose text gives the policy's reason.
  json::Value result = client->Call("ops_shop_item_purge", Args({{"owner", "acme-x"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(true));
  EXPECT_EQ(ResultText(result),
            "ostrel-kdl-write: purging is irreversible; archive the item instead\n"
            "hint: this operation is blocked by a guardrail and cannot be run");
  EXPECT_EQ(Member(Member(result, "structuredContent"), "kind"), json::Value("policy_denied"));
  Finish(*client);
  EXPECT_TRUE(server_.requests().empty());
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "verb"), json::Value("ostrel-kdl-write.ops.shop.item.purge"));
  // The argv ends at the verb: the owner that the call passed does not appear.
  EXPECT_EQ(Encoded(Member(records[0], "argv")), Encoded(json::Array{kProgram, "ops", "shop", "item", "purge"}));
}

TEST_F(Mcp, ErrorsNameTheToolsPropertiesAndANumberServesAsAPathSegment) {
  server_.Handle("GET", "/items/acme-x/7", Reply{200, {}, R"({"n":7})"});
  auto client = Ready();
  // Sent with Request, because this refusal is a protocol error and its message is not in a
  // "result" member.
  json::Value missing = client->Request("tools/call", CallParams("ops_shop_item_create", Args({{"price", 2}})));
  EXPECT_EQ(ErrorMessage(missing),
            "ops_shop_item_create: missing required property \"title\" (or give the whole body as \"body\")");

  // A call that gives "body" gets past the check for required properties, which refused the one
  // above. The missing title is noticed later, so this failure is an error result and no protocol
  // error.
  json::Value bodyWithout = client->Call(
      "ops_shop_item_create",
      Args({{"body", json::Object::FromMembers({{"price", 2}})}, {"dry_run", true}}));
  EXPECT_EQ(Member(bodyWithout, "isError"), json::Value(true));
  EXPECT_THAT(ResultText(bodyWithout),
              HasSubstr("required body field \"title\" is missing (set \"title\" or supply it via \"body\")"));
  json::Value both = client->Call(
      "ops_shop_item_create",
      Args({{"body", json::Object::FromMembers({{"title", "B"}})}, {"title", "T"}, {"dry_run", true}}));
  EXPECT_THAT(ResultText(both), HasSubstr("\"body\" and \"title\" are mutually exclusive"));
  // A caller of tools knows properties and not flags, so no message may name one with its two
  // dashes.
  for (const json::Value* r : {&bodyWithout, &both}) EXPECT_THAT(ResultText(*r), Not(HasSubstr("--")));

  // The schema calls name a string, yet the number 7 is accepted and becomes the last segment of
  // /items/acme-x/7.
  json::Value number = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", 7}}));
  EXPECT_EQ(Member(number, "isError"), json::Value(false)) << ResultText(number);
  EXPECT_EQ(ResultText(number), R"({"n":7})");
  Finish(*client);
  // The three calls before sent nothing: one was refused outright, and two were dry runs that
  // failed. The assertion also guards the index in the next line.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].path, "/items/acme-x/7");
}

TEST_F(Mcp, ACredentialThatDoesNotResolveSaysWhatToSet) {
  auto env = Env();
  // The server starts and completes its handshake without the key; its absence matters only once a
  // call needs it.
  env.erase("SHOP_KEY");
  auto client = StartWith(kProgram, env);
  client->Initialize();
  json::Value result = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "w"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(true));
  EXPECT_THAT(ResultText(result), HasSubstr("env var \"SHOP_KEY\" is not set"));
  EXPECT_THAT(ResultText(result), HasSubstr("\nhint: set the environment variable SHOP_KEY where this server runs"));
  // The hint is given twice, at the end of the text and as a member of its own that a program can
  // read.
  EXPECT_THAT(Member(Member(result, "structuredContent"), "hint").as_string(),
              StartsWith("set the environment variable SHOP_KEY"));
  // The failed call ends neither the server nor its clean exit: the status is still 0 and standard
  // error is empty.
  Finish(*client);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Mcp, AResultLargerThanTheBudgetIsCutToTheLeadingItemsOrRefused) {
  json::Array items;
  // Ids 1 to 9 give items of 30 bytes, ids 10 to 40 give 31. The whole array is therefore 9 x 30 +
  // 31 x 31 + 39 commas + 2 brackets = 1272 bytes, the figure expected below.
  for (int i = 1; i <= 40; ++i) items.push_back(json::Object::FromMembers({{"id", i}, {"title", "item number"}}));
  server_.Handle("GET", "/items", Reply{200, {}, Encoded(items)});
  // The eleven characters around the 400 x's make this reply 411 bytes.
  server_.Handle("GET", "/items/acme-x/big", Reply{200, {}, R"({"text":")" + std::string(400, 'x') + R"("})"});
  auto env = Env();
  env["OSTREL_MCP_MAX_RESULT_BYTES"] = "300";
  auto client = StartWith(kProgram, env);
  client->Initialize();

  json::Value listing = client->Call("ops_shop_item_list", Args({}));
  EXPECT_EQ(Member(listing, "isError"), json::Value(false));
  std::string text = ResultText(listing);
  // The first line is JSON by itself and must parse; the note on what was cut follows after the
  // newline.
  std::string first = text.substr(0, text.find('\n'));
  json::Value shown = MustParse(first);
  ASSERT_TRUE(shown.is_array()) << text;
  EXPECT_LE(first.size(), 300u);
  // Nine items need 270 bytes, 8 commas and 2 brackets, 280 in all. The tenth with its comma would
  // add 32 and make 312, more than the 300 allowed.
  EXPECT_EQ(shown.as_array().size(), 9u);  // {"id":N,"title":"item number"} is 30 or 31 bytes
  EXPECT_EQ(Encoded(shown.as_array()[0]), R"({"id":1,"title":"item number"})");
  // An array cannot be structuredContent by itself, so the cut list is wrapped under "result" just
  // as a full one is.
  EXPECT_EQ(Member(Member(listing, "structuredContent"), "result"), shown);
  EXPECT_THAT(text, HasSubstr("(the first 9 of 40 items: the whole list is 1272 bytes, more than the 300 bytes a tool "
                              "result may hold; narrow it with \"query\""));
  EXPECT_THAT(text, HasSubstr(" or \"limit\" (fewer items a page))"));
  // The note's figures in a form for programs, with the properties that can narrow the call.
  EXPECT_EQ(Encoded(Member(Member(listing, "_meta"), "dev.ostrel/truncated")),
            R"({"bytes":1272,"max_bytes":300,"narrow_with":["query","limit"],"shown":9,"total":40})");

  // The limit applies to what the projection leaves, so the same listing now fits. Member gives
  // null for the absent _meta, which means that nothing was cut.
  json::Value narrowed = client->Call("ops_shop_item_list", Args({{"query", "[?id > `38`].id"}}));
  EXPECT_EQ(ResultText(narrowed), "[39,40]");
  EXPECT_EQ(Member(narrowed, "_meta"), json::Value());

  // A single object has no leading items to keep, so it is refused as a whole instead of being
  // shortened.
  json::Value big = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", "big"}}));
  EXPECT_EQ(Member(big, "isError"), json::Value(true));
  EXPECT_EQ(Member(Member(big, "structuredContent"), "kind"), json::Value("result_too_large"));
  EXPECT_THAT(ResultText(big), StartsWith("ostrel-kdl-write: the result is 411 bytes of JSON, more than the 300 bytes "
                                          "a tool result may hold\nhint: narrow it with \"query\""));
  Finish(*client);
  // Each call ran as its command line did, and says so in the audit log.
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& record : records) EXPECT_EQ(Member(record, "exit_code"), json::Value(0)) << Encoded(record);
}

TEST_F(Mcp, CallsOneAfterAnotherReuseTheirConnection) {
  server_.Handle("GET", "/items/acme-x/*", Reply{200, {}, R"({"n":1})"});
  auto client = Ready();
  // Call waits for each answer, so no two requests overlap and one connection can carry all three.
  for (const char* name : {"a", "b", "c"}) {
    json::Value result = client->Call("ops_shop_item_get", Args({{"owner", "acme-x"}, {"name", name}}));
    EXPECT_EQ(Member(result, "isError"), json::Value(false)) << ResultText(result);
  }
  Finish(*client);
  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The client's port belongs to one connection; a new connection for the second or third call
  // would show another port.
  EXPECT_EQ(reqs[1].remote_port, reqs[0].remote_port);
  EXPECT_EQ(reqs[2].remote_port, reqs[0].remote_port);
  EXPECT_EQ(AuditLines().size(), 3u);
}

// A collection of four pages, each answered a little later than the
// server's pace of notifications.
void ServeSlowPages(test::TestServer& server) {
  server.Handle("GET", "/items", [](const test::RecordedRequest& r) {
    std::this_thread::sleep_for(mcp::kProgressInterval + std::chrono::milliseconds(60));
    size_t at = r.raw_query.find("page=");
    // A query without a page number means page 1. std::stoi stops at the first character that is
    // no digit, so parameters after the number do no harm.
    int page = at == std::string::npos ? 1 : std::stoi(r.raw_query.substr(at + 5));
    // Page p holds the ids 2p - 1 and 2p, so page 2 holds 3 and 4. Page 4 holds 7 alone, which
    // makes seven items in all.
    std::string first = std::to_string(2 * page - 1);
    return Reply{200, {}, page < 4 ? R"([{"id":)" + first + R"(},{"id":)" + std::to_string(2 * page) + "}]"
                                   : R"([{"id":7}])"};
  });
}

json::Object WithProgressToken(json::Object params, json::Value token) {
  // The token may be a string or a number, as the tests use "pages" and 5. This _meta names no
  // protocol version, so the request belongs to the session.
  json::Object meta;
  meta.Set("progressToken", std::move(token));
  params.Set("_meta", std::move(meta));
  return params;
}

// The flow program and its credential.
std::map<std::string, std::string> FlowEnv(std::map<std::string, std::string> env) {
  env["FLOW_KEY"] = "flow-secret-4";
  return env;
}

TEST_F(Mcp, ACollectionReportsItsProgressInOrderWhenAsked) {
  ServeSlowPages(server_);
  auto client = StartWith(OSTREL_E2E_FLOW_PROGRAM, FlowEnv(Env()));
  client->Initialize();
  json::Object params = WithProgressToken(CallParams("ops_flow_item_list-all", Args({{"no_cache", true}})), "pages");
  // Built by hand, because Request would store the notifications in the inbox and return only the
  // answer, while this test looks at each message in the order it arrives.
  json::Object message;
  message.Set("jsonrpc", "2.0");
  message.Set("id", 70);
  message.Set("method", "tools/call");
  message.Set("params", params);
  client->Send(message);
  std::vector<double> progress;
  std::vector<std::string> notes;
  for (;;) {
    auto next = client->Next();
    // Without this stop, a server that fell silent would leave the next line reading an empty
    // optional.
    ASSERT_TRUE(next.has_value()) << client->Stderr();
    // Notifications have no id, so Member gives null for them and they do not match. The loop ends
    // at the answer, and whatever comes before it must be a progress notification with the token
    // that was sent.
    if (Member(*next, "id") == json::Value(70)) {
      EXPECT_EQ(Member(Member(*next, "result"), "isError"), json::Value(false)) << Encoded(*next);
      break;
    }
    EXPECT_EQ(Member(*next, "method"), json::Value("notifications/progress"));
    const json::Value& p = Member(*next, "params");
    EXPECT_EQ(Member(p, "progressToken"), json::Value("pages"));
    progress.push_back(Member(p, "progress").as_number());
    notes.push_back(Member(p, "message").as_string());
  }
  // One notification for each page, with none skipped, repeated or out of order.
  EXPECT_EQ(progress, (std::vector<double>{1, 2, 3, 4}));
  ASSERT_FALSE(notes.empty());
  // Pages of 2, 2, 2 and 1 items add up to 7.
  EXPECT_EQ(notes.back(), "collecting: 4 page(s), 7 item(s)");
  Finish(*client);
}

TEST_F(Mcp, ACancelledCollectionStopsAndSaysNothingMore) {
  ServeSlowPages(server_);
  auto client = StartWith(OSTREL_E2E_FLOW_PROGRAM, FlowEnv(Env()));
  client->Initialize();
  json::Object message;
  message.Set("jsonrpc", "2.0");
  message.Set("id", 71);
  message.Set("method", "tools/call");
  message.Set("params", WithProgressToken(CallParams("ops_flow_item_list-all", Args({{"no_cache", true}})), 5));
  client->Send(message);
  // The first notification shows that the collection is under way, so the cancellation meets it
  // between pages and not before it began.
  auto first = client->Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(Member(*first, "method"), json::Value("notifications/progress"));
  json::Object cancel;
  cancel.Set("requestId", 71);
  client->Notify("notifications/cancelled", cancel);
  // Neither another notification nor an answer comes for it.
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(800)).has_value());
  // Unanswered, the call's end is told on standard error.
  EXPECT_EQ(client->CloseAndWait(), 0);
  // The requested URL stands between these two parts and is left open, so only the start and the
  // end are compared.
  EXPECT_THAT(client->Stderr(), StartsWith("ostrel-kdl-write: collect page 2 (list): GET \""));
  EXPECT_THAT(client->Stderr(), ::testing::EndsWith("\": context canceled\n"));
  auto records = AuditRecords();
  // The number of audit lines is left open; the last one must tell of the cancellation.
  ASSERT_FALSE(records.empty());
  EXPECT_THAT(Member(records.back(), "error").as_string(), HasSubstr("cancel"));
  // All four pages would take four requests, so fewer prove that the collection stopped early.
  EXPECT_LT(server_.requests().size(), 4u);
}

// A member the grant omits is no property, and a whole body holding it is
// refused before anything is sent (the forge host does not even resolve).
TEST_F(Mcp, AnOmittedMemberIsNoPropertyAndAWholeBodyHoldingItIsRefused) {
  auto client = Ready(OSTREL_E2E_FORGE_PROGRAM);
  json::Value list = Member(client->Request("tools/list"), "result");
  // Stays null when the tool is not listed, and the assertion on properties then ends the test
  // before as_object() is called.
  json::Value edit;
  for (const auto& tool : Member(list, "tools").as_array())
    if (Member(tool, "name") == json::Value("ops_forgejo_repo_edit")) edit = tool;
  const json::Value& properties = Member(Member(edit, "inputSchema"), "properties");
  ASSERT_TRUE(properties.is_object());
  EXPECT_TRUE(properties.as_object().Find("description"));
  EXPECT_FALSE(properties.as_object().Find("archived"));
  // A dry run has to refuse the body too; otherwise it would show as possible a request that the
  // real run denies.
  for (bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    // The body mixes a permitted member, description, with the omitted one, archived. The whole
    // call is refused, and the forbidden member is not quietly dropped.
    json::Value result = client->Call(
        "ops_forgejo_repo_edit",
        Args({{"owner", "ostrel-acme"}, {"repo", "r"}, {"dry_run", dry},
              {"body", json::Object::FromMembers({{"archived", true}, {"description", "x"}})}}));
    EXPECT_EQ(Member(result, "isError"), json::Value(true));
    EXPECT_EQ(Member(Member(result, "structuredContent"), "kind"), json::Value("policy_denied"));
    EXPECT_THAT(ResultText(result), HasSubstr("body member \"archived\" is not settable under `can edit repo`"));
  }
  Finish(*client);
}

// The embedded forge surface as a model meets it.
TEST_F(Mcp, ForgeToolsSayWhatTheyDoInTheApisWords) {
  auto client = StartWith(OSTREL_E2E_FORGE_PROGRAM, Env());
  json::Value list = Member(client->Request("tools/list", Stateless()), "result");
  std::map<std::string, json::Value> tools;
  for (const auto& tool : Member(list, "tools").as_array()) tools[Member(tool, "name").as_string()] = tool;
  // A lower bound and not an exact count. It keeps the loop below from passing on an empty or
  // nearly empty list.
  ASSERT_GT(tools.size(), 40u);
  for (const auto& [name, tool] : tools) {
    std::string description = Member(tool, "description").as_string();
    // Every operation of the forge's description has a summary: no tool is
    // described by its request alone.
    size_t blank = description.find(' ');
    // True for a description like "GET /things": one blank, a slash right after it and no second
    // blank. "Get a repository (GET /repos/{owner}/{repo})" has further blanks and gives false.
    bool requestAlone = blank != std::string::npos && description.find(' ', blank + 1) == std::string::npos &&
                        description.compare(blank, 2, " /") == 0;
    EXPECT_FALSE(requestAlone) << name << " is described only as " << description;
  }
  EXPECT_EQ(Member(tools["ops_forgejo_repo_get"], "description"),
            json::Value("Get a repository (GET /repos/{owner}/{repo})"));
  const json::Value& create = Member(tools["ops_forgejo_issue_create"], "inputSchema");
  EXPECT_THAT(Encoded(Member(create, "required")), HasSubstr("\"title\""));
  // The API's own words for the parameter take the place of the general "path parameter {owner}"
  // that the shop's tools show.
  EXPECT_EQ(Member(Member(Member(create, "properties"), "owner"), "description"), json::Value("owner of the repo"));
  EXPECT_THAT(Member(tools["ops_forgejo_issue_create"], "description").as_string(),
              StartsWith("Create an issue. If using deadline only the date will be taken into account"));
  const json::Value& get = Member(Member(tools["ops_forgejo_issue_get"], "inputSchema"), "properties");
  EXPECT_EQ(Member(Member(get, "index"), "description"), json::Value("index of the issue to get"));
  Finish(*client);
}

}  // namespace
}  // namespace ostrel::e2e
