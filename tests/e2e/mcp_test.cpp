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
#include "mcp_client.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kProgram = OSTREL_E2E_PROGRAM;

json::Object Args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object out;
  for (const auto& [k, v] : members) out.Set(k, v);
  return out;
}

std::string Encoded(const json::Value& v) {
  auto text = json::Encode(v);
  return text ? *text : "<not encodable>";
}

int ErrorCode(const json::Value& answer) {
  const json::Value& code = Member(Member(answer, "error"), "code");
  return code.is_number() ? static_cast<int>(code.as_number()) : 0;
}

std::string ErrorMessage(const json::Value& answer) {
  const json::Value& message = Member(Member(answer, "error"), "message");
  return message.is_string() ? message.as_string() : "";
}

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
  std::vector<json::Value> AuditRecords() const {
    std::vector<json::Value> out;
    for (const auto& line : AuditLines()) out.push_back(MustParse(line));
    return out;
  }
  // Ends the server as a client does and checks it left cleanly.
  static void Finish(McpClient& client) {
    EXPECT_EQ(client.CloseAndWait(), 0) << client.Stderr();
    EXPECT_EQ(client.Stderr(), "");
  }
};

TEST_F(Mcp, AnswersPingButNothingElseBeforeInitialize) {
  auto client = Start();
  json::Value early = client->Request("tools/list");
  EXPECT_EQ(ErrorCode(early), -32002) << Encoded(early);
  EXPECT_EQ(Encoded(Member(client->Request("ping"), "result")), "{}");

  json::Value init = Member(client->Initialize(), "result");
  EXPECT_EQ(Encoded(Member(init, "serverInfo")), R"({"name":"ostrel-kdl-write","version":"v0.0.0-e2e"})");
  EXPECT_EQ(Encoded(Member(init, "capabilities")), R"({"tools":{"listChanged":false}})");
  json::Object again;
  again.Set("protocolVersion", "2025-11-25");
  EXPECT_EQ(ErrorCode(client->Request("initialize", again)), -32600);
  EXPECT_TRUE(Member(client->Request("tools/list"), "result").is_object());
  Finish(*client);
  EXPECT_TRUE(AuditLines().empty());
}

struct VersionCase {
  const char* asked;
  const char* answered;
};

class McpVersion : public Mcp, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(McpVersion, AnswersTheClientsVersionWhenSpokenElseTheNewest) {
  auto client = Start();
  json::Object params;
  params.Set("protocolVersion", GetParam().asked);
  json::Value answer = client->Request("initialize", params);
  EXPECT_EQ(Member(Member(answer, "result"), "protocolVersion"), json::Value(GetParam().answered)) << Encoded(answer);
  Finish(*client);
}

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
  std::map<std::string, json::Value> tools;
  for (const auto& tool : Member(list, "tools").as_array()) tools[Member(tool, "name").as_string()] = tool;
  std::set<std::string> names;
  for (const auto& [name, tool] : tools) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"ops_bear_widget_create", "ops_bear_widget_get", "ops_fetched_gadget_get",
                                          "ops_qp_thing_list", "ops_shop_item_close", "ops_shop_item_create",
                                          "ops_shop_item_delete", "ops_shop_item_get", "ops_shop_item_list",
                                          "ops_shop_item_upload-attachment"}));
  // Denied verbs are no tools; the instructions say what the policy says.
  std::string instructions = Member(init, "instructions").as_string();
  EXPECT_THAT(instructions, HasSubstr("\n- ops shop item purge: purging is irreversible; archive the item instead\n"));
  EXPECT_THAT(instructions,
              HasSubstr("\n- ops shop item drop: denied by policy: this guardrail forbids `drop item`\n"));

  const json::Value& get = tools["ops_shop_item_get"];
  EXPECT_EQ(Member(get, "description"), json::Value("Fetch one item."));
  EXPECT_EQ(Encoded(Member(get, "inputSchema")),
            R"({"additionalProperties":false,"properties":{)"
            R"("dry_run":{"description":"print the resolved request without firing it","type":"boolean"},)"
            R"("name":{"description":"path parameter {name}","type":"string"},)"
            R"("owner":{"description":"path parameter {owner}","type":"string"},)"
            R"("query":{"description":"JMESPath projection applied to the response","type":"string"}},)"
            R"("required":["owner","name"],"type":"object"})");
  EXPECT_EQ(Encoded(Member(get, "annotations")), R"({"openWorldHint":true,"readOnlyHint":true})");
  EXPECT_EQ(Encoded(Member(tools["ops_shop_item_delete"], "annotations")),
            R"({"destructiveHint":true,"openWorldHint":true,"readOnlyHint":false})");
  EXPECT_EQ(Member(tools["ops_shop_item_list"], "description"), json::Value("GET /items"));

  const json::Value& create = Member(Member(tools["ops_shop_item_create"], "inputSchema"), "properties");
  EXPECT_EQ(Encoded(Member(create, "labels")),
            R"({"description":"label ids","items":{"type":"integer"},"type":"array"})");
  EXPECT_EQ(Encoded(Member(create, "secret")), R"({"format":"password","type":"string","writeOnly":true})");
  EXPECT_EQ(Member(Member(create, "body"), "type"), json::Value("object"));
  EXPECT_EQ(Member(Member(create, "price"), "type"), json::Value("number"));
  Finish(*client);
}

TEST_F(Mcp, CallsAGetLeafAsItsCommandLine) {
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
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), kShopKey);
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[0], "verb"), json::Value("ostrel-kdl-write.ops.shop.item.get"));
  EXPECT_EQ(Encoded(Member(records[0], "argv")),
            Encoded(json::Array{kProgram, "ops", "shop", "item", "get", "acme-x", "w", "--output=json"}));
  EXPECT_EQ(Encoded(Member(records[1], "argv")), Encoded(json::Array{kProgram, "ops", "shop", "item", "get", "acme-x",
                                                                     "w", "--query=tags", "--output=json"}));
  EXPECT_EQ(Member(records[1], "exit_code"), json::Value(0));
}

TEST_F(Mcp, DryRunsSendNothingAndKeepSecretsOutOfTheAuditLine) {
  server_.Handle("*", "*", Reply{500, {}, "must not be called"});
  auto client = Ready();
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
  EXPECT_EQ(Encoded(Member(records[0], "argv")),
            Encoded(json::Array{kProgram, "ops", "shop", "item", "create", "--labels=1", "--labels=2",
                                "--secret=<redacted>", "--title=T", "--dry-run", "--output=json"}));
  // The body travels in a private file named on the line, gone after the call.
  const json::Array& argv = Member(records[1], "argv").as_array();
  ASSERT_FALSE(argv.empty());
  std::string file = argv.back().as_string();
  EXPECT_THAT(file, StartsWith("--body-file="));
  EXPECT_NE(access(file.substr(12).c_str(), F_OK), 0) << file;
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
  EXPECT_THAT(Encoded(result), HasSubstr("bad key \\u003credacted\\u003e"));
  EXPECT_THAT(Encoded(result), Not(HasSubstr(kShopKey)));
  Finish(*client);
}

struct RefusalCase {
  const char* name;
  const char* tool;
  std::vector<std::pair<const char*, const char*>> arguments;
  const char* text;  // the whole result text
  const char* decision;
};

class McpRefusal : public Mcp, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(McpRefusal, IsAnErrorResultAndSendsNothing) {
  const auto& c = GetParam();
  server_.Handle("*", "*", Reply{200, {}, "{}"});
  auto client = Ready();
  json::Object arguments;
  for (const auto& [k, v] : c.arguments) arguments.Set(k, v);
  json::Value result = client->Call(c.tool, arguments);
  EXPECT_EQ(Member(result, "isError"), json::Value(true));
  EXPECT_EQ(ResultText(result), c.text);
  EXPECT_EQ(Member(Member(result, "structuredContent"), "kind"), json::Value("policy_denied"));
  // The server goes on serving.
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  Finish(*client);
  EXPECT_TRUE(server_.requests().empty());
  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Member(records[0], "decision"), json::Value(c.decision));
  EXPECT_EQ(Member(records[0], "exit_code"), json::Value(1));
}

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
  const char* id;       // the answer's id, encoded
  const char* message;  // a part of the answer's message
};

std::string CallLine(const char* arguments) {
  return std::string(R"({"jsonrpc":"2.0","id":"bad","method":"tools/call","params":{"name":"ops_shop_item_list",)") +
         R"("arguments":)" + arguments + "}}";
}

TEST_F(Mcp, BadLinesAreAnsweredAndNeverStopTheServer) {
  const std::vector<BadLineCase> cases = {
      {"NotJson", "{\"jsonrpc\":\"2.0\",", -32700, "null", "parse error"},
      {"NotAnObject", "[1,2]", -32600, "null", "batches are not supported"},
      {"NoMethod", R"({"jsonrpc":"2.0","id":7})", -32600, "7", "the request has no \"method\""},
      {"WrongVersion", R"({"jsonrpc":"1.0","id":8,"method":"ping"})", -32600, "8", "\"jsonrpc\" must be \"2.0\""},
      {"UnknownMethod", R"({"jsonrpc":"2.0","id":9,"method":"resources/list"})", -32601, "9",
       "method not found: \"resources/list\""},
      {"UnknownTool",
       R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"ops_shop_item_purge","arguments":{}}})",
       -32602, "10", "unknown tool \"ops_shop_item_purge\""},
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
  EXPECT_EQ(AuditLines().size(), 1u);
}

// An id comes back as it was sent, however wide a number it is: from an
// answer of the session, an error answer, and a tool call's answer from the
// worker. (Decoded, a 30-digit id and its double read the same: the test
// reads the lines as written.)
TEST_F(Mcp, IdsComeBackExactlyAsSent) {
  auto client = Ready();
  for (std::string id : {"123456789012345678901234567890", "-98765432109876543210", "9007199254740993", "12.50",
                         "1E+2", R"("Ab")"}) {
    SCOPED_TRACE(id);
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
    EXPECT_EQ(client->NextLine().value_or(""), R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"resources/list"})");
    EXPECT_THAT(client->NextLine().value_or(""), HasSubstr(R"(},"id":)" + id + R"(,"jsonrpc":"2.0"})"));
    client->SendLine(R"({"jsonrpc":"2.0","id":)" + id +
                     R"(,"method":"tools/call","params":{"name":"ops_shop_item_list","arguments":{"dry_run":true}}})");
    EXPECT_THAT(client->NextLine().value_or(""), StartsWith(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{)"));
  }
  Finish(*client);
}

TEST_F(Mcp, CancelledCallStopsItsRequestAndGetsNoAnswer) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  server_.Handle("GET", "/items/acme-x/slow", [release](const test::RecordedRequest&) {
    for (int i = 0; i < 300 && !release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Reply{200, {}, "{}"};
  });
  auto client = Ready();
  client->SendLine(
      R"({"jsonrpc":"2.0","id":50,"method":"tools/call","params":{"name":"ops_shop_item_get",)"
      R"("arguments":{"owner":"acme-x","name":"slow"}}})");
  for (int i = 0; i < 200 && server_.requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(server_.requests().size(), 1u);
  // The server reads and answers while the call runs.
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  auto start = std::chrono::steady_clock::now();
  json::Object cancel;
  cancel.Set("requestId", 50);
  cancel.Set("reason", "the user changed their mind");
  client->Notify("notifications/cancelled", cancel);
  // The call's end is seen in its audit line; its answer never comes.
  for (int i = 0; i < 200 && AuditLines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Member(client->Request("ping"), "result").is_object());
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(300)).has_value());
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
  for (int i = 0; i < 200 && server_.requests().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(server_.requests().size(), 2u);
  json::Object cancel;
  cancel.Set("requestId", 60);
  client->Notify("notifications/cancelled", cancel);
  const std::string error = "call 2 (create): POST \"" + server_.url() +
                            "/routes\": context canceled; rolled back 1 completed step(s)";
  for (int i = 0; i < 200 && AuditLines().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  release->store(true);
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(300)).has_value());
  EXPECT_EQ(client->CloseAndWait(), 0);
  EXPECT_EQ(client->Stderr(), "ostrel-kdl-write: " + error + "\n");
  std::vector<std::string> sent;
  for (const auto& r : server_.requests()) sent.push_back(r.method + " " + r.path);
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
  ASSERT_TRUE(tools.contains("ops_flow_action_await-job"));
  ASSERT_TRUE(tools.contains("ops_flow_item_list-all"));
  // The rollout's compensations delete; the poll only reads.
  EXPECT_EQ(Member(Member(tools["ops_flow_action_rollout"], "annotations"), "destructiveHint"), json::Value(true));
  EXPECT_EQ(Member(Member(tools["ops_flow_action_await-job"], "annotations"), "readOnlyHint"), json::Value(true));
  EXPECT_EQ(Encoded(Member(tools["ops_flow_action_rollout"], "inputSchema")),
            R"({"additionalProperties":false,"properties":{"dry_run":{"description":"print the action plan (the call )"
            R"(sequence and compiled until) without firing it","type":"boolean"},"name":{"description":"deployment )"
            R"(name","type":"string"}},"required":["name"],"type":"object"})");

  json::Value result = client->Call("ops_flow_action_await-job", Args({{"job", "7"}}));
  EXPECT_EQ(Member(result, "isError"), json::Value(false)) << ResultText(result);
  EXPECT_EQ(ResultText(result), R"([{"id":7,"status":"done"}])");
  Finish(*client);

  auto records = AuditRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Member(records[0], "verb"), json::Value("ostrel-kdl-write.ops.flow.job.list"));
  EXPECT_EQ(Member(records[1], "verb"), json::Value("ostrel-kdl-write.ops.flow.action.await-job"));
  std::string argv = Encoded(json::Array{OSTREL_E2E_FLOW_PROGRAM, "ops", "flow", "action", "await-job", "--job=7",
                                         "--output=json"});
  EXPECT_EQ(Encoded(Member(records[0], "argv")), argv);
  EXPECT_EQ(Encoded(Member(records[1], "argv")), argv);
}

}  // namespace
}  // namespace ostrel::e2e
