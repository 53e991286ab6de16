/*
 * Runs stepflow::Run against a scripted FakeRunner to pin down how a canary watch can end. A
 * create step binds its answer as dst, then the watch samples status and judges each answer by the
 * degraded and healthy expressions. The run then succeeds, stops on an expression error, or undoes
 * the create with a delete. The runner records its calls, so the tests check the sequence,
 * arguments and deadlines as well as the result. The timing tests really sleep, so their bounds
 * leave slack.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "guard/coded_error.h"
#include "jmespath/eval.h"
#include "stepflow/fake_runner.h"

namespace ostrel::stepflow {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Clock;
using testing::FakeRunner;
using testing::J;
using testing::MakeLeaf;
using testing::Reply;
using namespace std::chrono_literals;

const Inputs kInputs{{"owner", "ostrel-kit"}};

// One call that creates what the canary then watches; `undo` adds its deletion.
std::vector<Step> Deploy(bool undo) {
  // Without a compensation the step has nothing to undo, and the rollback message counts 0 steps.
  // With one, $dst.id resolves to the id that create returned.
  std::optional<Compensation> comp;
  if (undo) comp = Compensation{MakeLeaf("delete"), {{"id", "$dst.id"}}};
  return {Step{MakeLeaf("create"), {}, "dst", comp}};
}

// The degraded expression is fixed to status == 'bad'. An empty healthyWhen means no answer can
// end the watch early, so it lasts for the window. Each sample is bound as health.
Canary Watch(Duration every, Duration window, std::string healthyWhen = "") {
  return Canary{MakeLeaf("status"), {{"id", "$dst.id"}}, every, window, "status == 'bad'", std::move(healthyWhen),
                "health"};
}

FakeRunner NewRunner() {
  FakeRunner runner;
  // This id is where the id=12 in the expected arguments comes from.
  runner.Always("create", R"({"id":12})");
  return runner;
}

TEST(Canary, HealthyAtOnceEndsTheWatch) {
  FakeRunner runner = NewRunner();
  runner.Always("status", R"({"status":"ok"})");
  const auto start = Clock::now();
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(true), Watch(5s, 30s, "status == 'ok'"), kInputs, {},
                      runner);
  ASSERT_FALSE(got.err) << got.err.Text();
  // The interval is 5s, so finishing within 3s shows that the first sample is taken at once and
  // that a healthy verdict does not wait for a tick.
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_THAT(runner.Order(), ElementsAre("fire:create", "sample:status"));
  EXPECT_THAT(runner.calls[1].args, ElementsAre("id=12"));
  EXPECT_TRUE(runner.calls[1].deadline);  // the window's
  EXPECT_EQ(got.bindings.at("health"), J(R"({"status":"ok"})"));
  // The sample lands in the bindings only; lastRaw still holds the answer of the last step.
  EXPECT_EQ(got.lastRaw, R"({"id":12})");
}

// One way for a watch to trip. undo gives the create step a compensation, undoFails makes that
// delete fail and sampleFails makes the status call fail; the remaining fields are what Run must
// report.
struct TripCase {
  std::string name;
  bool undo;
  bool undoFails;
  bool sampleFails;
  std::string kind;
  std::string text;
  std::string hint;
  std::vector<std::string> order;
};

TEST(Canary, TrippedWatchRollsBack) {
  const std::string kTripped = "the canary watch tripped; the engine rolled the completed steps back";
  const TripCase cases[] = {
      {"degraded at once, nothing to compensate", false, false, false, "canary_degraded",
       "action \"deploy\": canary degraded (status == 'bad'); rolled back 0 completed step(s)", kTripped,
       {"fire:create", "sample:status"}},
      {"degraded, compensated", true, false, false, "canary_degraded",
       "action \"deploy\": canary degraded (status == 'bad'); rolled back 1 completed step(s)", kTripped,
       {"fire:create", "sample:status", "fire:delete"}},
      {"degraded, the compensation fails", true, true, false, "action_failed",
       "action \"deploy\": canary degraded (status == 'bad'); rolled back 0 step(s), but a compensation failed: "
       "compensate delete: delete failed",
       "the canary tripped and a compensating rollback also failed; inspect both above",
       {"fire:create", "sample:status", "fire:delete"}},
      {"blind inside the window", true, false, true, "canary_blind",
       "action \"deploy\": canary sample failed (status failed); rolled back 1 completed step(s)", kTripped,
       {"fire:create", "sample:status", "fire:delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner = NewRunner();
    // Twice the 30s window, so that the more than 50s left at the delete cannot come from the
    // window's deadline.
    runner.compensationTimeout = 60s;
    runner.Always("status", R"({"status":"bad"})");
    if (c.sampleFails) runner.Failing("status");
    if (c.undoFails) runner.Failing("delete");
    RunResult got =
        stepflow::Run(Context::Background(), "deploy", Deploy(c.undo), Watch(5s, 30s), kInputs, {}, runner);
    const guard::CodedError* coded = guard::AsCoded(got.err);
    ASSERT_NE(coded, nullptr);
    // The exit code is 3 for every case, even where a failed compensation changes the kind to
    // action_failed. That delete still appears among the calls but is not counted as rolled back.
    EXPECT_EQ(coded->Code(), 3);
    EXPECT_EQ(coded->Kind(), c.kind);
    EXPECT_EQ(coded->HintText(), c.hint);
    EXPECT_EQ(got.err.Text(), c.text);
    EXPECT_THAT(runner.Order(), ElementsAreArray(c.order));
    if (c.undo) {
      // The compensation resolves against the bindings as they stand and is
      // bounded by a deadline of its own, not by the 30s window.
      EXPECT_THAT(runner.calls.back().args, ElementsAre("id=12"));
      EXPECT_TRUE(runner.calls.back().deadline);
      EXPECT_GT(runner.calls.back().remaining, 50s);
    }
  }
}

// A faulty expression says nothing about the health of what was created, so create stays in place:
// the calls end with the sample although a compensation is available.
TEST(Canary, ExpressionErrorStopsWithoutRollback) {
  struct Case {
    std::string degraded, healthy, failing, hint;
  };
  // The first expression does not parse, and the second parses but asks for the length of the
  // number 7. The third case needs a valid degraded expression that is false for "ok", so that the
  // healthy one is reached.
  const Case cases[] = {
      {"status ==", "", "status ==", "check the canary `degraded-when` JMESPath against the response shape"},
      {"length(code) > `1`", "", "length(code) > `1`",
       "check the canary `degraded-when` JMESPath against the response shape"},
      {"status == 'bad'", "status[", "status[", "check the canary `healthy-when` JMESPath against the response shape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeRunner runner = NewRunner();
    runner.Always("status", R"({"status":"ok","code":7})");
    Canary canary = Watch(5s, 30s, c.healthy);
    canary.DegradedWhen = c.degraded;
    RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(true), canary, kInputs, {}, runner);
    const guard::CodedError* coded = guard::AsCoded(got.err);
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->Code(), 5);
    EXPECT_EQ(coded->Kind(), "user_error");
    EXPECT_EQ(coded->HintText(), c.hint);
    // The expected text comes from evaluating the same expression on the same answer, so Run must
    // pass the evaluator's error on unchanged.
    auto evalErr = jmespath::EvalBool(J(R"({"status":"ok","code":7})"), c.failing, {});
    ASSERT_FALSE(evalErr);
    EXPECT_EQ(got.err.Text(), evalErr.error().Text());
    EXPECT_THAT(runner.Order(), ElementsAre("fire:create", "sample:status"));
  }
}

TEST(Canary, VerdictSeesInputsAndBindings) {
  FakeRunner runner = NewRunner();
  runner.Always("status", R"({"errors":9})");
  Canary canary = Watch(5s, 30s);
  // $dst is the call's binding, which hides the input of that name; $health is
  // the sample just taken.
  canary.DegradedWhen = "errors > $limit && $dst.id == `12` && $health.errors == `9`";
  // The sample's 9 exceeds the limit of 5. If the input "typed" won over the call's binding,
  // $dst.id would be null, the condition false, and the watch would not trip.
  const Bindings jmesVars{{"limit", 5}, {"dst", "typed"}};
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(false), canary, kInputs, jmesVars, runner);
  ASSERT_NE(guard::AsCoded(got.err), nullptr) << got.err.Text();
  EXPECT_EQ(guard::AsCoded(got.err)->Kind(), "canary_degraded");
}

TEST(Canary, SampleCutOffByTheWindowEndsTheWatchWell) {
  FakeRunner runner = NewRunner();
  runner.script["status"] = [](const Context& ctx, int nth) -> Result<Fired> {
    // nth counts from 0. The first answer completes and is neither degraded nor healthy, which is
    // what lets the cut-off second sample end the watch without an error.
    if (nth == 0) return Reply(R"({"status":"warming"})");
    // Sleeps until the window's own deadline, so the failure below arrives when the window has
    // closed and does not count as a failed sample inside it.
    std::this_thread::sleep_until(*ctx.Deadline());
    return Fail(testing::Upstream("context deadline exceeded"));
  };
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(true), Watch(10ms, 80ms), kInputs, {}, runner);
  EXPECT_FALSE(got.err) << got.err.Text();
  EXPECT_THAT(runner.Order(), ElementsAre("fire:create", "sample:status", "sample:status"));
}

// A window in which no sample came back saw nothing: it is no evidence of
// health, whether the one sample hung until the window closed or the samples
// kept failing as cut off.
TEST(Canary, WindowWithoutACompletedSampleIsBlind) {
  FakeRunner runner = NewRunner();
  runner.script["status"] = [](const Context& ctx, int) -> Result<Fired> {
    std::this_thread::sleep_until(*ctx.Deadline());
    return Fail(testing::Upstream("context deadline exceeded"));
  };
  // With 5s between samples and a 60ms window, the sample taken at the start is the only one that
  // fits.
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(true), Watch(5s, 60ms), kInputs, {}, runner);
  const guard::CodedError* coded = guard::AsCoded(got.err);
  ASSERT_NE(coded, nullptr) << got.err.Text();
  EXPECT_EQ(coded->Kind(), "canary_blind");
  EXPECT_EQ(coded->Code(), 3);
  EXPECT_EQ(got.err.Text(),
            "action \"deploy\": no canary sample completed within the 60ms window; rolled back 1 completed step(s)");
  EXPECT_THAT(runner.Order(), ElementsAre("fire:create", "sample:status", "fire:delete"));
  // The undo does not inherit the window that has just closed.
  EXPECT_FALSE(runner.calls[2].cancelled);
  // More than the whole 60ms window could have left, so the delete must have a deadline of its
  // own.
  EXPECT_GT(runner.calls[2].remaining, 1s);
}

TEST(Canary, CancelledWatchRollsBack) {
  FakeRunner runner = NewRunner();
  const Context action = Context::Background().WithCancel();
  runner.script["status"] = [&action](const Context&, int nth) -> Result<Fired> {
    // Cancels during the second sample, which still returns a good answer, so Run has to notice
    // the cancellation itself and not through a failed call.
    if (nth == 1) action.Cancel();
    return Reply(R"({"status":"warming"})");
  };
  // The 5s window is far from closing when the cancellation comes, so it cannot be what ends the
  // watch.
  RunResult got = stepflow::Run(action, "deploy", Deploy(true), Watch(10ms, 5s), kInputs, {}, runner);
  const guard::CodedError* coded = guard::AsCoded(got.err);
  ASSERT_NE(coded, nullptr) << got.err.Text();
  EXPECT_EQ(coded->Kind(), "canary_blind");
  EXPECT_EQ(got.err.Text(), "action \"deploy\": the canary watch was cancelled; rolled back 1 completed step(s)");
  EXPECT_THAT(runner.Order(), ElementsAre("fire:create", "sample:status", "sample:status", "fire:delete"));
  // The action's context is cancelled by now, and the delete must not inherit that, or the
  // rollback could not do its work.
  EXPECT_FALSE(runner.calls.back().cancelled);
}

TEST(Canary, RunsTheWholeWindowWhenNeverDegraded) {
  FakeRunner runner = NewRunner();
  runner.Always("status", R"({"status":"ok"})");
  const auto start = Clock::now();
  // No healthy expression is given, so even the answer ok does not end the watch before the window
  // does.
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(true), Watch(50ms, 300ms), kInputs, {}, runner);
  const auto took = Clock::now() - start;
  ASSERT_FALSE(got.err) << got.err.Text();
  // No slack on this side: the run must not report success before the window is over. The upper
  // bound only allows for a slow machine.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
  // Samples at 0, 50, ..., 250 ms (and perhaps 300, when the tick wins).
  const auto samples = runner.Of("sample");
  // Six samples are the regular number; the lower bound of 4 forgives a delayed machine, and 7
  // allows for the tick that falls on the end.
  EXPECT_GE(samples.size(), 4u);
  EXPECT_LE(samples.size(), 7u);
  EXPECT_EQ(runner.Of("fire").size(), 1u);
}

TEST(Canary, SlowSampleIsFollowedAtOnceThenTheRhythmResumes) {
  FakeRunner runner = NewRunner();
  runner.script["status"] = [](const Context&, int nth) -> Result<Fired> {
    // The ticks fall at 150, 300 and 450 ms. A first sample of 320 ms covers two of them: the one
    // at 150 is held and starts the second sample at about 320, the one at 300 is dropped, and the
    // third sample comes at 450.
    if (nth == 0) std::this_thread::sleep_for(320ms);
    return Reply(R"({"status":"ok"})");
  };
  RunResult got = stepflow::Run(Context::Background(), "deploy", Deploy(false), Watch(150ms, 600ms), kInputs, {}, runner);
  ASSERT_FALSE(got.err) << got.err.Text();
  const auto s = runner.Of("sample");
  // The checks below index up to s[2], so fewer samples must end the test here.
  ASSERT_GE(s.size(), 3u);
  // Samples never overlap: each starts only after the one before has returned, however late that
  // is.
  for (size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i].start, s[i - 1].end) << i;
  // The tick held during the slow sample is delivered at once, before the
  // next tick of the grid (450 ms) ...
  EXPECT_LT(s[1].start, s[0].start + 440ms);
  // ... and the one dropped meanwhile is not: the third sample waits for it.
  EXPECT_GE(s[2].start, s[0].start + 440ms);
}

}  // namespace
}  // namespace ostrel::stepflow
