// The `action` grammar: header, inputs, calls, compensation, canary, poll
// and collect.
#include <gtest/gtest.h>

#include "policy/parse.h"
#include "policy/policy_test_util.h"

namespace ostrel::policy {
namespace {

using testing::ErrorCase;
using testing::ParseError;
using testing::Policy;

// An action named `a` with the given body.
std::string Act(std::string_view body) { return Policy("action a {\n" + std::string(body) + "\n}"); }

// A one-call action `a` whose call has the given body.
std::string CallBody(std::string_view body) { return Act("call get issue {\n" + std::string(body) + "\n}"); }

// Each of these three strings holds the required fields of its block. A case that adds one bad
// line to them cannot fail for a missing field instead.
const std::string kPollOk = "until \"done\"\n every \"10s\"\n timeout \"5m\"\n as t";
const std::string kCanaryOk = "every \"5s\"\n window \"1m\"\n degraded-when \"bad\"\n as s";
const std::string kCollectOk = "page-param page\n limit-param limit\n default-limit 50\n as all";

std::string PollBody(std::string_view body) { return Act("poll get task {\n" + std::string(body) + "\n}"); }
// A canary is refused without a call to guard, so a plain call comes first and leaves the canary
// body as the only thing under test.
std::string CanaryBody(std::string_view body) {
  return Act("call get issue\ncanary get health {\n" + std::string(body) + "\n}");
}
std::string CollectBody(std::string_view body) { return Act("collect list issues {\n" + std::string(body) + "\n}"); }

// The start of the messages for errors inside the action named a, the name that Act gives. Cases
// with another header spell out their prefix in full.
const std::string kA = "trelkfile: action \"a\": ";

// Covers the action as a whole: its header, its direct children, and which steps may stand
// together. Messages are compared in full, so changing the wording in the parser means changing it
// here as well.
TEST(ActionTest, RefusesHeaderAndShapeWithExactMessage) {
  // Several cases pin which check wins. A second poll, canary or collect is refused before its own
  // content is read: the bare `poll` lacks a verb and resource, yet the message is about the
  // duplicate. An unknown child is reported before the missing step in `action b { bogus }`. A
  // canary beside a poll gets the message about calls to guard, not the one about steps that
  // exclude each other.
  const ErrorCase cases[] = {
      {"three header words", Policy("action a b c { call get x }"),
       "trelkfile: action: name it `action ci-watch { ... }` or mount it `action view issue { ... }` (got 3 header "
       "arg(s))"},
      {"no header word", Policy("action { call get x }"),
       "trelkfile: action: name it `action ci-watch { ... }` or mount it `action view issue { ... }` (got 0 header "
       "arg(s))"},
      {"mount form with empty verb", Policy("action \"\" issue { call get x }"),
       "trelkfile: action: mount form needs a non-empty verb and resource (`action view issue { ... }`)"},
      {"mount form with empty resource", Policy("action view \"\" { call get x }"),
       "trelkfile: action: mount form needs a non-empty verb and resource (`action view issue { ... }`)"},
      {"no step", Act("describe \"only prose\""), kA + "needs a `poll`, `collect`, or at least one `call` step"},
      {"no step, mount form names view-issue", Policy("action view issue { }"),
       "trelkfile: action \"view-issue\": needs a `poll`, `collect`, or at least one `call` step"},
      {"calls and a poll", Act("call get a\ncall get b\npoll get t {\n" + kPollOk + "\n}"),
       kA + "`poll`, `collect`, and `call` are mutually exclusive"},
      {"poll and collect", Act("poll get t {\n" + kPollOk + "\n}\ncollect list x {\n" + kCollectOk + "\n}"),
       kA + "`poll`, `collect`, and `call` are mutually exclusive"},
      {"canary beside a poll", Act("poll get t {\n" + kPollOk + "\n}\ncanary get h {\n" + kCanaryOk + "\n}"),
       kA + "`canary` needs at least one `call` step to guard (it rolls back the executed compensations on "
            "degradation)"},
      {"second poll even when invalid", Act("poll get t {\n" + kPollOk + "\n}\npoll"),
       kA + "v1 allows exactly one `poll` per action"},
      {"second canary", Act("call get x\ncanary get h {\n" + kCanaryOk + "\n}\ncanary"),
       kA + "v1 allows exactly one `canary` per action"},
      {"second collect", Act("collect list x {\n" + kCollectOk + "\n}\ncollect { bogus }"),
       kA + "v1 allows exactly one `collect` per action"},
      {"describe with two values", Act("describe a b\ncall get x"), kA + "describe expects exactly one value, got 2"},
      {"fail-when without value", Act("fail-when\ncall get x"),
       kA + "fail-when: fail-when expects exactly one value, got 0"},
      {"reserved word in the action", Act("stream x"),
       kA + "\"stream\" is reserved for a future version, not implemented in v1 (fail-closed)"},
      {"unknown action child", Act("steps { }"), kA + "unknown body node \"steps\" (fail-closed)"},
      {"child error before the shape check", Policy("action b { bogus }"),
       "trelkfile: action \"b\": unknown body node \"bogus\" (fail-closed)"},
  };
  for (const auto& c : cases) {
    // All cases share the one EXPECT line below, so the trace is what tells a failing case from
    // the others. EXPECT lets the remaining cases run after a failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

TEST(ActionTest, RefusesInputsWithExactMessage) {
  // A valid step added to each text, so that the input is the only thing wrong with it.
  const std::string call = "\ncall get x";
  // Exactly one of `positional` and `flag` must be present: neither, both and a missing block give
  // the same message, and `required` alone does not count as a kind. An unknown field is reported
  // before that check, since `{ stream }` names no kind either. The reserved word gets no message
  // of its own inside an input, unlike directly in an action, a call, a canary, a poll or a
  // collect.
  const ErrorCase cases[] = {
      {"input without name", Act("input { positional }" + call),
       kA + "input: input expects exactly one value, got 0 (name it: `input repo { positional }`)"},
      {"neither kind", Act("input repo { required }" + call),
       kA + "input \"repo\": declare exactly one of `positional` or `flag`"},
      {"no block at all", Act("input repo" + call),
       kA + "input \"repo\": declare exactly one of `positional` or `flag`"},
      {"both kinds", Act("input repo { positional\n flag }" + call),
       kA + "input \"repo\": declare exactly one of `positional` or `flag`"},
      {"required with default", Act("input repo { flag\n required\n default \"x\" }" + call),
       kA + "input \"repo\": `required` and `default` are mutually exclusive (a default only resolves when the input "
            "is absent)"},
      {"help without value", Act("input repo { flag\n help }" + call),
       kA + "input \"repo\": help expects exactly one value, got 0"},
      {"default with two values", Act("input repo { flag\n default a b }" + call),
       kA + "input \"repo\": default expects exactly one value, got 2"},
      {"unknown input field", Act("input repo { flag\n type string }" + call),
       kA + "input \"repo\": unknown field \"type\" (want positional | flag | required | help | default; "
            "fail-closed)"},
      {"reserved word is unknown in an input", Act("input repo { stream }" + call),
       kA + "input \"repo\": unknown field \"stream\" (want positional | flag | required | help | default; "
            "fail-closed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// Calls and compensations both need exactly two header words. Errors inside a compensation start
// with "compensate" and do not mention the call that holds it.
TEST(ActionTest, RefusesCallsAndCompensationsWithExactMessage) {
  // What a block accepts depends on where it stands. `until` belongs to a poll and is unknown in a
  // call, and `as` belongs to a call and is unknown in a compensation. The reserved word has its
  // own message in a call, but inside `compensate` it is just another unknown node. Positional
  // values and named children may not be mixed in the args of either.
  const ErrorCase cases[] = {
      {"call with one word", Act("call get"), kA + "call needs a verb and a resource, e.g. `call view issues { ... }`"},
      {"call with three words", Act("call get issue now"),
       kA + "call needs a verb and a resource, e.g. `call view issues { ... }`"},
      {"positional and named args", CallBody("args $owner { repo $repo }"),
       kA + "call args: positional values and named children cannot mix (fail-closed)"},
      {"named arg without value", CallBody("args { repo }"),
       kA + "call args \"repo\": repo expects exactly one value, got 0"},
      {"as without value", CallBody("as"), kA + "call as: as expects exactly one value, got 0"},
      {"reserved word in a call", CallBody("stream"),
       kA + "call: \"stream\" is reserved for a future version (fail-closed)"},
      {"unknown call child", CallBody("until x"),
       kA + "call: unknown body node \"until\" (want args | as | compensate; fail-closed)"},
      {"compensate with one word", CallBody("compensate delete"),
       kA + "compensate needs a verb and a resource, e.g. `compensate delete snapshot { ... }`"},
      {"compensate unknown child", CallBody("compensate delete issue { as x }"),
       kA + "compensate: unknown body node \"as\" (want args; fail-closed)"},
      {"reserved word is unknown in compensate", CallBody("compensate delete issue { stream }"),
       kA + "compensate: unknown body node \"stream\" (want args; fail-closed)"},
      {"compensate args mixing", CallBody("compensate delete issue { args $id { x 1 } }"),
       kA + "compensate args: positional values and named children cannot mix (fail-closed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// The three blocks share a pattern: two header words, then known children, then a check that the
// required fields are there. Each has its own wording, so a message changed for one must not be
// assumed to change for the others.
TEST(ActionTest, RefusesCanaryPollAndCollectWithExactMessage) {
  // Errors in a child come before missing fields: `args { id }` alone in a poll reports the args,
  // although until, every, timeout and as are missing too. When several fields are missing, one is
  // reported: a canary without every and window names every, and an empty poll names until. A
  // valid line further down does not mend a bad one, as the empty `every` followed by kCanaryOk
  // shows. Poll and collect refuse positional args outright, while a canary refuses mixing them
  // with named ones. In a collect, `limit` does not stand in for `default-limit`.
  const ErrorCase cases[] = {
      // canary
      {"canary with one word", Act("call get x\ncanary get"),
       kA + "canary needs a verb and a resource, e.g. `canary get health { ... }`"},
      {"canary missing every and window", CanaryBody("degraded-when x\n as s"),
       kA + "canary: `every` is required (the sample interval)"},
      {"canary missing window", CanaryBody("every \"5s\"\n degraded-when x\n as s"),
       kA + "canary: `window` is required (no unbounded watch exists in the grammar)"},
      {"canary missing degraded-when", CanaryBody("every \"5s\"\n window \"1m\"\n as s"),
       kA + "canary: `degraded-when` is required (the JMESPath that triggers rollback)"},
      {"canary missing as", CanaryBody("every \"5s\"\n window \"1m\"\n degraded-when x"),
       kA + "canary: `as` is required (the binding name for each sampled response)"},
      {"canary field without value", CanaryBody("every\n" + kCanaryOk),
       kA + "canary every: every expects exactly one value, got 0 (durations quote: `every \"5s\"`)"},
      {"canary args mixing", CanaryBody("args $a { b 1 }\n" + kCanaryOk),
       kA + "canary args: positional values and named children cannot mix (fail-closed)"},
      {"reserved word in a canary", CanaryBody("stream"),
       kA + "canary: \"stream\" is reserved for a future version (fail-closed)"},
      {"unknown canary child", CanaryBody("until x"),
       kA + "canary: unknown body node \"until\" (want args | every | window | degraded-when | healthy-when | as; "
            "fail-closed)"},
      // poll
      {"poll with one word", Act("poll get"), kA + "poll needs a verb and a resource, e.g. `poll list tasks { ... }`"},
      {"poll missing everything", PollBody(""), kA + "poll: `until` is required (the JMESPath that ends the loop)"},
      {"poll missing every", PollBody("until x\n timeout \"1m\"\n as t"),
       kA + "poll: `every` is required (no unbounded poll exists in the grammar)"},
      {"poll missing timeout", PollBody("until x\n every \"1s\"\n as t"),
       kA + "poll: `timeout` is required (no unbounded poll exists in the grammar)"},
      {"poll missing as", PollBody("until x\n every \"1s\"\n timeout \"1m\""),
       kA + "poll: `as` is required (the binding name for the final response)"},
      {"poll field with two values", PollBody("every 10 s"),
       kA + "poll every: every expects exactly one value, got 2 (durations quote: `every \"10s\"`)"},
      {"poll arg without value", PollBody("args { id }"), kA + "poll args \"id\": id expects exactly one value, got 0"},
      {"poll positional args bind nothing", PollBody("args $id\n" + kPollOk),
       kA + "poll args: positional values bind nothing here; name each binding as a child (fail-closed)"},
      {"reserved word in a poll", PollBody("stream"),
       kA + "poll: \"stream\" is reserved for a future version, not implemented in v1 (fail-closed)"},
      {"unknown poll child", PollBody("window x"),
       kA + "poll: unknown body node \"window\" (want args | until | every | timeout | as; fail-closed)"},
      // collect
      {"collect with three words", Act("collect list issues now"),
       kA + "collect needs a verb and a resource, e.g. `collect list issues { ... }`"},
      {"collect missing page-param", CollectBody("limit-param l\n default-limit 5\n as x"),
       kA + "collect: `page-param` is required"},
      {"collect missing limit-param", CollectBody("page-param p\n default-limit 5\n as x"),
       kA + "collect: `limit-param` is required"},
      {"collect missing default-limit despite limit", CollectBody("page-param p\n limit-param l\n limit $n\n as x"),
       kA + "collect: `default-limit` is required"},
      {"collect missing as", CollectBody("page-param p\n limit-param l\n default-limit 5"),
       kA + "collect: `as` is required (the binding name for the accumulated array)"},
      {"collect field without value", CollectBody("cache\n" + kCollectOk),
       kA + "collect cache: cache expects exactly one value, got 0"},
      {"collect arg without value", CollectBody("args { state }"),
       kA + "collect args \"state\": state expects exactly one value, got 0"},
      {"collect positional args bind nothing", CollectBody("args open\n" + kCollectOk),
       kA + "collect args: positional values bind nothing here; name each binding as a child (fail-closed)"},
      {"reserved word in a collect", CollectBody("stream"),
       kA + "collect: \"stream\" is reserved for a future version (fail-closed)"},
      {"unknown collect child", CollectBody("every \"1s\""),
       kA + "collect: unknown body node \"every\" (want args | page-param | limit-param | limit | default-limit | as "
            "| cache; fail-closed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.text), c.error);
  }
}

// Parses a text that should hold one action and returns a copy, so the result outlives the parsed
// document. On failure it records the error and returns an empty Action. Callers therefore use
// ASSERT on sizes and optional parts before they index or dereference them.
Action ParseOneAction(const std::string& text) {
  auto doc = Parse(text);
  EXPECT_TRUE(doc) << doc.error().Text();
  // The document must be tested before it is dereferenced, so the order of the two conditions
  // matters.
  if (!doc || doc->Actions.size() != 1) {
    ADD_FAILURE() << "want exactly one action";
    return {};
  }
  return doc->Actions[0];
}

// One text that uses the call form widely: both kinds of input, positional and named args, a
// compensation and a canary. Some fields are given twice on purpose, to pin which value is kept.
TEST(ActionTest, ReadsACallSequenceWithInputsCompensationAndCanary) {
  // The property `ignored=1` in the header is not counted as a header word: the action parses
  // under its single name and is not refused for having too many.
  Action got = ParseOneAction(Policy(R"(
action move-issue ignored=1 {
  describe "Move an issue"
  fail-when "moved.state == 'open'"
  input owner { positional; required; help "the owner" }
  input state { flag; default "open"; help "old"; help "new" }
  call view issue {
    args $owner $repo 7
    as src
  }
  call create issue {
    args { owner $owner; title $src.title }
    args { title $src.title }
    as moved
    compensate delete issue { args $owner $moved.number }
  }
  canary get health {
    args { repo $repo }
    every "5s"
    window "1m"
    degraded-when "status != 'ok'"
    healthy-when "status == 'ok'"
    as sample
  }
}
)"));
  EXPECT_EQ(got.Name, "move-issue");
  EXPECT_EQ(got.Describe, "Move an issue");
  EXPECT_EQ(got.FailWhen, "moved.state == 'open'");
  // An empty MountVerb is how an action with a plain name differs from one in mount form.
  EXPECT_EQ(got.MountVerb, "");
  // The values are name, positional, required, help and default. A flag input shows up as a false
  // second value. The input state gives help twice and keeps "new", the later one.
  EXPECT_EQ(got.Inputs,
            (std::vector<Input>{{"owner", true, true, "the owner", ""}, {"state", false, false, "new", "open"}}));
  ASSERT_EQ(got.Calls.size(), 2u);
  EXPECT_EQ(got.Calls[0].Verb, "view");
  EXPECT_EQ(got.Calls[0].Resource, "issue");
  // Positional values have an empty name and keep their order. A string such as $owner stays as
  // written, unresolved at this stage, while the number 7 is stored as the text "<kdl.Int 7>".
  EXPECT_EQ(got.Calls[0].Args, (std::vector<ArgBind>{{"", "$owner"}, {"", "$repo"}, {"", "<kdl.Int 7>"}}));
  EXPECT_EQ(got.Calls[0].As, "src");
  EXPECT_FALSE(got.Calls[0].Compensate);
  EXPECT_EQ(got.Calls[1].Args, (std::vector<ArgBind>{{"title", "$src.title"}})) << "a later args replaces";
  // Fatal, because the next line dereferences the optional compensation.
  ASSERT_TRUE(got.Calls[1].Compensate);
  EXPECT_EQ(*got.Calls[1].Compensate, (Compensation{"delete", "issue", {{"", "$owner"}, {"", "$moved.number"}}}));
  ASSERT_TRUE(got.Canary);
  // The values follow the order verb, resource, args, every, window, degraded-when, healthy-when,
  // as. Durations stay as the quoted text, so "5s" is not turned into a number here.
  EXPECT_EQ(*got.Canary,
            (Canary{"get", "health", {{"repo", "$repo"}}, "5s", "1m", "status != 'ok'", "status == 'ok'", "sample"}));
  EXPECT_FALSE(got.Poll);
  EXPECT_FALSE(got.Collect);
}

// The presence of the word decides, not its argument: `positional x` still makes the input
// positional, and `required #false` still makes it required.
TEST(ActionTest, InputKindWordsIgnoreTheirArguments) {
  Action got = ParseOneAction(Policy("action a { input n { positional x\n required #false }\n call get x }"));
  ASSERT_EQ(got.Inputs.size(), 1u);
  EXPECT_TRUE(got.Inputs[0].Positional);
  EXPECT_TRUE(got.Inputs[0].Required);
}

// The two header words are joined with a dash to form the name and are also kept apart, so the
// verb and resource need not be split out of the name again. Splitting would be ambiguous for
// words that contain a dash themselves.
TEST(ActionTest, MountFormNamesVerbDashResource) {
  Action got = ParseOneAction(Policy("action view issue { call get issue }"));
  EXPECT_EQ(got.Name, "view-issue");
  EXPECT_EQ(got.MountVerb, "view");
  EXPECT_EQ(got.MountResource, "issue");
}

// Runs the shapes of args through a call. The results for poll and collect differ and have their
// own tests below.
TEST(ActionTest, ArgsForms) {
  struct Case {
    const char* name;
    std::string call_body;
    std::vector<ArgBind> want;
  };
  // An empty block beside positional values does not count as mixing, since there is no named
  // child to clash with. A bare `args` is accepted and gives no bindings. With two args lines only
  // the second one's bindings remain, so `args a` then `args b` leaves just b.
  const Case cases[] = {
      {"positional values", "args $owner $repo", {{"", "$owner"}, {"", "$repo"}}},
      {"positional values with an empty block", "args $owner { }", {{"", "$owner"}}},
      {"named children", "args { owner $owner\n n 3 }", {{"owner", "$owner"}, {"n", "<kdl.Int 3>"}}},
      {"neither values nor children", "args", {}},
      {"a later args replaces", "args a\nargs b", {{"", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Action got = ParseOneAction(CallBody(c.call_body));
    // Fatal, since the next line indexes the first call.
    ASSERT_EQ(got.Calls.size(), 1u);
    EXPECT_EQ(got.Calls[0].Args, c.want);
  }
}

// Repeats args and every to show that they follow different rules. The id and owner bindings from
// the two blocks are both kept, in document order, whereas the second every overwrites "1s" with
// "10s". In a call the later args would have replaced the earlier one.
TEST(ActionTest, ReadsAPoll) {
  Action got = ParseOneAction(Act(R"(poll get task {
    args { id $id }
    args { owner $owner }
    until "state == 'done'"
    every "1s"
    every "10s"
    timeout "5m"
    as task
  })"));
  ASSERT_TRUE(got.Poll);
  EXPECT_EQ(*got.Poll,
            (Poll{"get", "task", {{"id", "$id"}, {"owner", "$owner"}}, "state == 'done'", "10s", "5m", "task"}))
      << "args blocks add up, fields keep the last value";
  EXPECT_TRUE(got.Calls.empty());
}

// Fills in each collect field, including the optional limit and cache. Its args blocks add up as
// in a poll: state comes from the first block and type from the second.
TEST(ActionTest, ReadsACollect) {
  Action got = ParseOneAction(Act(R"(collect list issues {
    args { state open }
    args { type issues }
    page-param page
    limit-param limit
    limit $limit
    default-limit 50
    as issues
    cache "30m"
  })"));
  ASSERT_TRUE(got.Collect);
  // The values follow the order verb, resource, args, page-param, limit-param, limit,
  // default-limit, as, cache. The fifth, "limit", is the name of a request parameter, while the
  // sixth, "$limit", is the value bound to it, still unresolved. The unquoted 50 is stored as
  // "<kdl.Int 50>", like numbers in args.
  EXPECT_EQ(*got.Collect, (Collect{"list",
                                   "issues",
                                   {{"state", "open"}, {"type", "issues"}},
                                   "page",
                                   "limit",
                                   "$limit",
                                   "<kdl.Int 50>",
                                   "issues",
                                   "30m"}));
}

// An optional field that is left out reads as an empty string and raises no error. kCollectOk has
// neither limit nor cache.
TEST(ActionTest, OptionalCollectFieldsMayBeLeftOut) {
  Action got = ParseOneAction(CollectBody(kCollectOk));
  ASSERT_TRUE(got.Collect);
  EXPECT_EQ(got.Collect->Limit, "");
  EXPECT_EQ(got.Collect->Cache, "");
}

// The vector follows the order of the text, so an action's position can be relied on. The size
// check is fatal because both elements are indexed afterwards.
TEST(ActionTest, ActionsKeepDocumentOrder) {
  auto doc = Parse(Policy("action one { call get x }\naction two { call get y }"));
  ASSERT_TRUE(doc) << doc.error().Text();
  ASSERT_EQ(doc->Actions.size(), 2u);
  EXPECT_EQ(doc->Actions[0].Name, "one");
  EXPECT_EQ(doc->Actions[1].Name, "two");
}

}  // namespace
}  // namespace ostrel::policy
