#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "guard/coded_error.h"
#include "stepflow/fake_runner.h"

namespace ostrel::stepflow {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeRunner;
using testing::J;
using testing::MakeLeaf;
using namespace std::chrono_literals;

Step MakeStep(std::string label, Args args, std::string as = "", std::optional<Compensation> undo = std::nullopt) {
  return Step{MakeLeaf(std::move(label)), std::move(args), std::move(as), std::move(undo)};
}
Compensation Undo(std::string label, Args args = {}) { return Compensation{MakeLeaf(std::move(label)), std::move(args)}; }

const Inputs kInputs{{"owner", "ostrel-kit"}, {"index", "7"}};

TEST(Run, BindsResponsesAndPassesThemOn) {
  FakeRunner runner;
  runner.Always("view", R"({"title":"Bug","body":"It fails"})");
  runner.Always("create", R"({"html_url":"https://code/1","id":12})");
  runner.Always("comment", "");
  runner.Always("close", R"({"state":"closed"})");
  const std::vector<Step> steps{
      MakeStep("view", {{"owner", "$owner"}, {"index", "$index"}}, "src"),
      MakeStep("create", {{"title", "$src.title"}, {"body", "$src.body"}}, "dst", Undo("delete", {{"id", "$dst.id"}})),
      MakeStep("comment", {{"body", "$dst.html_url"}}),
      MakeStep("close", {{"state", "closed"}}, "src"),
  };
  RunResult got = stepflow::Run(Context::Background(), "move-issue", steps, std::nullopt, kInputs, {}, runner);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_THAT(runner.Order(), ElementsAre("fire:view", "fire:create", "fire:comment", "fire:close"));
  EXPECT_THAT(runner.calls[0].args, ElementsAre("owner=ostrel-kit", "index=7"));
  EXPECT_THAT(runner.calls[1].args, ElementsAre("title=Bug", "body=It fails"));
  EXPECT_THAT(runner.calls[2].args, ElementsAre("body=https://code/1"));
  // A later call with the same `as` replaces the earlier response.
  const Bindings want{{"dst", J(R"({"html_url":"https://code/1","id":12})")}, {"src", J(R"({"state":"closed"})")}};
  EXPECT_EQ(got.bindings, want);
  EXPECT_EQ(got.lastRaw, R"({"state":"closed"})");
}

TEST(Run, NoStepsLeaveNoRawBody) {
  FakeRunner runner;
  RunResult got = stepflow::Run(Context::Background(), "empty", {}, std::nullopt, kInputs, {}, runner);
  EXPECT_FALSE(got.err);
  EXPECT_FALSE(got.lastRaw);
  EXPECT_TRUE(got.bindings.empty());
}

struct FailureCase {
  std::string name;
  std::vector<std::string> failing;  // labels whose requests fail
  bool undo;                         // the steps declare compensations
  std::string kind;
  std::string text;
  std::string hint;
  std::vector<std::string> order;
  std::optional<std::string> lastRaw;
};

TEST(Run, FailedStepOutcomes) {
  const std::string kNothingRan = "a step in the action sequence failed; nothing after it ran";
  const std::string kBothFailed = "the step failed and a compensating rollback also failed; inspect both above";
  const FailureCase cases[] = {
      {"first call fails", {"create"}, true, "action_failed", "call 1 (create): create failed", kNothingRan,
       {"fire:create"}, std::nullopt},
      {"second fails, the first is compensated", {"label"}, true, "action_rolled_back",
       "call 2 (label): label failed; rolled back 1 completed step(s)",
       "a step failed; the engine compensated the completed steps in reverse order",
       {"fire:create", "fire:label", "fire:delete"}, R"({"id":1})"},
      {"third fails, both compensations succeed", {"close"}, true, "action_rolled_back",
       "call 3 (close): close failed; rolled back 2 completed step(s)",
       "a step failed; the engine compensated the completed steps in reverse order",
       {"fire:create", "fire:label", "fire:close", "fire:unlabel", "fire:delete"}, R"({"id":2})"},
      {"third fails, the second's compensation fails", {"close", "unlabel"}, true, "action_failed",
       "call 3 (close): close failed; rolled back 1 step(s), but a compensation failed: compensate unlabel: unlabel failed",
       kBothFailed, {"fire:create", "fire:label", "fire:close", "fire:unlabel", "fire:delete"}, R"({"id":2})"},
      {"every compensation fails", {"close", "unlabel", "delete"}, true, "action_failed",
       "call 3 (close): close failed; rolled back 0 step(s), but a compensation failed: "
       "compensate unlabel: unlabel failed\ncompensate delete: delete failed",
       kBothFailed, {"fire:create", "fire:label", "fire:close", "fire:unlabel", "fire:delete"}, R"({"id":2})"},
      {"completed steps declare no compensation", {"close"}, false, "action_failed",
       "call 3 (close): close failed", kNothingRan, {"fire:create", "fire:label", "fire:close"}, R"({"id":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    runner.Always("create", R"({"id":1})");
    runner.Always("label", R"({"id":2})");
    for (const auto& label : c.failing) runner.Failing(label);
    auto undo = [&](std::string label) { return c.undo ? std::optional(Undo(std::move(label))) : std::nullopt; };
    const std::vector<Step> steps{MakeStep("create", {}, "a", undo("delete")), MakeStep("label", {}, "b", undo("unlabel")),
                                  MakeStep("close", {}, "", undo("reopen")), MakeStep("notify", {})};
    RunResult got = stepflow::Run(Context::Background(), "tidy", steps, std::nullopt, kInputs, {}, runner);
    const guard::CodedError* coded = guard::AsCoded(got.err);
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->Code(), 3);
    EXPECT_EQ(coded->Kind(), c.kind);
    EXPECT_EQ(coded->HintText(), c.hint);
    EXPECT_EQ(got.err.Text(), c.text);
    EXPECT_THAT(runner.Order(), ElementsAreArray(c.order));
    EXPECT_EQ(got.lastRaw, c.lastRaw);
    // The failed step lends its text only; its own code and kind are gone.
    EXPECT_FALSE(got.err.Is(runner.errors.at(c.failing.front())));
  }
}

TEST(Run, CompensationUsesItsOwnCallsBinding) {
  FakeRunner runner;
  runner.Always("create", R"({"id":12})");
  runner.Failing("comment");
  const std::vector<Step> steps{
      MakeStep("create", {{"title", "$owner"}}, "dst", Undo("delete", {{"id", "$dst.id"}, {"owner", "$owner"}})),
      MakeStep("comment", {{"on", "$dst.id"}}),
  };
  RunResult got = stepflow::Run(Context::Background(), "copy", steps, std::nullopt, kInputs, {}, runner);
  ASSERT_TRUE(got.err);
  EXPECT_EQ(guard::AsCoded(got.err)->Kind(), "action_rolled_back");
  ASSERT_THAT(runner.Order(), ElementsAre("fire:create", "fire:comment", "fire:delete"));
  EXPECT_THAT(runner.calls[2].args, ElementsAre("id=12", "owner=ostrel-kit"));
}

// Ctrl-C, SIGTERM or a client giving up cancels the action's context while a
// later step is out: that step fails, and the completed ones are still undone,
// each on a context of its own that the cancellation does not reach.
TEST(Run, CancelledSequenceStillRunsItsCompensationsNewestFirst) {
  FakeRunner runner;
  runner.compensationTimeout = 7s;
  const Context action = Context::Background().WithCancel();
  runner.Always("create", R"({"id":1})");
  runner.Always("label", R"({"id":2})");
  runner.script["close"] = [&action](const Context& ctx, int) -> Result<Fired> {
    action.Cancel();
    EXPECT_TRUE(ctx.Cancelled());
    return Fail(testing::Upstream("POST /close: context canceled"));
  };
  const std::vector<Step> steps{MakeStep("create", {}, "a", Undo("delete", {{"id", "$a.id"}})),
                                MakeStep("label", {}, "b", Undo("unlabel", {{"id", "$b.id"}})),
                                MakeStep("close", {}, "", Undo("reopen"))};
  RunResult got = stepflow::Run(action, "tidy", steps, std::nullopt, kInputs, {}, runner);
  ASSERT_NE(guard::AsCoded(got.err), nullptr);
  EXPECT_EQ(guard::AsCoded(got.err)->Kind(), "action_rolled_back");
  EXPECT_EQ(got.err.Text(), "call 3 (close): POST /close: context canceled; rolled back 2 completed step(s)");
  ASSERT_THAT(runner.Order(), ElementsAre("fire:create", "fire:label", "fire:close", "fire:unlabel", "fire:delete"));
  for (size_t i : {3u, 4u}) {
    SCOPED_TRACE(runner.calls[i].label);
    EXPECT_FALSE(runner.calls[i].cancelled);
    EXPECT_TRUE(runner.calls[i].deadline);
    EXPECT_GT(runner.calls[i].remaining, 6s);
    EXPECT_LE(runner.calls[i].remaining, 7s);
  }
  EXPECT_THAT(runner.calls[4].args, ElementsAre("id=1"));
}

TEST(Run, UnresolvableArgumentFailsItsStep) {
  FakeRunner runner;
  const std::vector<Step> steps{MakeStep("create", {}, "dst", Undo("delete")),
                                MakeStep("comment", {{"body", "$milestone"}})};
  RunResult got = stepflow::Run(Context::Background(), "copy", steps, std::nullopt, kInputs, {}, runner);
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.Text(),
            "call 2 (comment): action arg \"body\": $milestone is not set (an optional input that was not supplied); "
            "rolled back 1 completed step(s)");
  EXPECT_EQ(guard::AsCoded(got.err)->Kind(), "action_rolled_back");
  EXPECT_EQ(guard::AsCoded(got.err)->Code(), 3);
}

}  // namespace
}  // namespace ostrel::stepflow
