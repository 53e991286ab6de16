// A composite action that changes something starts only when the audit log
// has room for every line it may write, its compensations' included: with
// none, nothing of the sequence is sent.
#include <gmock/gmock.h>

#include "e2e_harness.h"

namespace ostrel::e2e {
namespace {

using FlowAuditRoom = E2E;

TEST_F(FlowAuditRoom, ASequenceWithoutRoomForItsLinesSendsNothing) {
  server_.Handle("*", "*", Reply{200, {}, R"({"id":"d1","status":"ok"})"});
  std::string whole;
  for (int i = 0; i < 400; ++i) whole += "{\"earlier\":" + std::to_string(i) + "}\n";
  home_.WriteFile(".trelk/audit/_unrooted.jsonl", whole);
  auto env = Env();
  env["FLOW_KEY"] = "flow-key";
  // Room for one line, but not for the six the rollout may write.
  test::ProcessOptions o;
  o.argv = {OSTREL_E2E_PROGRAM, "ops", "flow", "action", "rollout", "web"};
  o.env = env;
  o.cwd = home_.path();
  o.file_size_limit = whole.size() + 20 * 1024;
  auto r = test::RunProcess(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::StartsWith("ostrel-kdl-write: audit: reserve room for the line in " + AuditPath() +
                                           ": File too large"));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(test::ReadFileOrEmpty(AuditPath()), whole);

  // Its plan sends nothing and needs no room.
  o.argv.push_back("--dry-run");
  r = test::RunProcess(o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace ostrel::e2e
