// Mount-time resolution of composite actions: every step is looked up among
// the granted leaves, its arguments and references are checked against that
// leaf and the declared inputs, and its durations and expressions are checked.
// Each case mounts a small policy through the engine and compares the error of
// Build byte for byte, or requires that the action's leaf is mounted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "engine/mount.h"
#include "jmespath/eval.h"
#include "policy/parse.h"

namespace ostrel::engine {
namespace {

// Path and query parameters of the description below.
std::string PathParam(const char* name) {
  // The pieces join into one JSON object: PathParam("id") gives
  // {"name":"id","in":"path","required":true,"schema":{"type":"string"}}. The name is spliced in
  // unescaped, so it must not contain a quote or a backslash.
  return std::string(R"({"name":")") + name + R"(","in":"path","required":true,"schema":{"type":"string"}})";
}
// Leaves out `required`, which OpenAPI reads as false, so a leaf can be called without these
// parameters. The cases can therefore drop or swap query arguments without tripping over a
// mandatory one.
std::string QueryParam(const char* name, const char* type) {
  return std::string(R"({"name":")") + name + R"(","in":"query","schema":{"type":")" + type + R"("}})";
}
// Yields a `"requestBody":…` member and not a whole object: the caller writes the comma before it
// and the brace that closes the operation. `properties` is the inside of the properties object,
// for example "body":{"type":"string"}, without its outer braces.
std::string JsonBody(const char* properties) {
  return std::string(R"("requestBody":{"content":{"application/json":{"schema":{"type":"object","properties":{)") +
         properties + "}}}}}";
}

// A small forge: issues with their comments, a health probe and jobs.
const std::string& Description() {
  // The lambda runs once, on the first call, and later calls return the same string. The reference
  // stays valid for the rest of the test program, so a case may copy from it at any time.
  static const std::string doc = [] {
    // The lists nest: `issue` is `repo` plus the index, so each issue path declares exactly the
    // placeholders in its template. Adding a placeholder to a path below means adding its
    // PathParam here as well, or the two no longer agree.
    const std::string repo = PathParam("owner") + "," + PathParam("repo");
    const std::string issue = repo + "," + PathParam("index");
    const std::string paging = QueryParam("page", "integer") + "," + QueryParam("limit", "integer");
    // The shape of each path serves particular cases. Deleting an issue and creating a comment are
    // described here but not granted, so their refusals come from the grants and not from a
    // missing operation; nothing here describes a task at all. The job paths take no owner or
    // repo, which the `owner-repo` refusals need, and /health takes no parameters, so an argument
    // sent to it has no target.
    return std::string(R"({"openapi":"3.0.3","info":{"title":"forge","version":"1"},"paths":{)") +
           R"("/repos/{owner}/{repo}/issues":{)" + R"("get":{"operationId":"issueListIssues","parameters":[)" + repo +
           "," + QueryParam("state", "string") + "," + paging + "]}," +
           R"("post":{"operationId":"issueCreateIssue","parameters":[)" + repo + "]," +
           JsonBody(R"("title":{"type":"string"},"body":{"type":"string"})") + "}}," +
           R"("/repos/{owner}/{repo}/issues/{index}":{)" + R"("get":{"operationId":"issueGetIssue","parameters":[)" +
           issue + "]}," + R"("patch":{"operationId":"issueEditIssue","parameters":[)" + issue + "]," +
           JsonBody(R"("title":{"type":"string"},"state":{"type":"string"})") + "}," +
           R"("delete":{"operationId":"issueDeleteIssue","parameters":[)" + issue + "]}}," +
           R"("/repos/{owner}/{repo}/issues/{index}/comments":{)" +
           R"("get":{"operationId":"issueGetComments","parameters":[)" + issue + "," + paging + "]}," +
           R"("post":{"operationId":"issueCreateComment","parameters":[)" + issue + "]," +
           JsonBody(R"("body":{"type":"string"})") + "}}," + R"("/health":{"get":{"operationId":"getHealth"}},)" +
           R"("/jobs":{"get":{"operationId":"listJobs","parameters":[)" + paging + "]}}," +
           R"("/jobs/{id}":{"get":{"operationId":"getJob","parameters":[)" + PathParam("id") + "," +
           QueryParam("fields", "string") + "]}}}}";
  }();
  return doc;
}

// The grants every case shares; `delete issue`, `get task`, `list task` and
// `create comment` are left ungranted on purpose.
const std::string kHeader = R"(wrap t ops forge {
spec forge.json
base-url "https://forge.test/api"
auth bearer { value env FORGE_TOKEN }
can list issue
can get issue
can create issue
can edit issue
can comment issue
can list issue-comment
can get job
can list job
can get health { op getHealth }
)";

// A call sequence that mounts: call 2 reads call 1's response, call 2's own
// compensation reads call 2's response, the canary reads both.
const std::string kCall = R"(action a {
input owner { positional; required }
input repo { positional; required }
input index { positional; required }
input title { flag }
call get issue {
args { owner $owner; repo $repo; index $index }
as src
}
call create issue {
args { owner $owner; repo $repo; title $src.title }
as dst
compensate edit issue {
args { owner $owner; repo $repo; index $dst.number; state closed }
}
}
canary get job {
args { id $dst.number; fields $src.title }
every "5s"
window "1m"
degraded-when "state != 'ok'"
healthy-when "state == 'ok'"
as sample
}
fail-when "$dst.state == 'closed'"
}
)";

// A poll that mounts; its defaulted input binds no argument.
const std::string kPoll = R"(action a {
input id { positional; required }
input fields { flag; default "[0].name" }
poll get job {
args { id $id }
until "state == 'done'"
every "5s"
timeout "1m"
as job
}
fail-when "$job.state == 'failed'"
}
)";

// A cached collection that mounts in place of `issue list-all`.
const std::string kCollect = R"(action list-all issue {
input owner { positional; required }
input repo { positional; required }
input state { flag }
input limit { flag }
collect list issue {
args { owner $owner; repo $repo; state $state }
page-param page
limit-param limit
limit $limit
default-limit "50"
as issues
cache "10m"
}
fail-when "$issues[?locked]"
}
)";

// `text` with the one occurrence of `from` replaced by `to`.
std::string With(std::string text, std::string_view from, std::string_view to) {
  // Cases nest this function, and the outer call searches the text the inner one has already
  // changed. `from` must be unique in that text: "index $index" occurs once in the call fixture
  // because the compensation writes "index $dst.number" instead.
  auto at = text.find(from);
  // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void. The
  // test is marked failed and the unchanged text is still returned, so the case after it usually
  // reports a mismatch as well; the "fixture lacks" message is the one to follow.
  EXPECT_NE(at, std::string::npos) << "fixture lacks: " << from;
  // Searching from at + 1 also finds an overlapping second occurrence. When the first search found
  // nothing, npos + 1 wraps to 0, the search fails again and this check passes, so a missing text
  // is reported once and not twice.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "fixture repeats: " << from;
  // The guard matters because std::string::replace throws std::out_of_range when the position is
  // npos, which would end the test before its other cases are built.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The syntax error the expression validator reports, and the duration
// parser's own error: the texts the mount messages wrap.
std::string JmesError(std::string_view expression) {
  // Asking the validator itself keeps its wording out of the expectations: a reworded syntax error
  // changes both sides alike, and the cases still pin the text that the mount puts around it.
  auto ok = jmespath::Validate(expression);
  // The placeholder makes a wrongly chosen sample visible: if the expression were valid, the
  // expected text would end in "<valid expression>" and the comparison would show it.
  return ok ? "<valid expression>" : ok.error().Text();
}
std::string DurationError(std::string_view text) {
  // The same parser decides whether a sample counts as malformed. "5" has to be rejected for lack
  // of a unit, while "0" has to parse, since the cases expect it to be refused later for not being
  // greater than zero.
  auto parsed = ParseDuration(text);
  return parsed ? "<valid duration>" : parsed.error().Text();
}
std::string NotADuration(std::string_view text) {
  // This wrapping is shared by `every`, `window` and `timeout`. The `cache` setting words its
  // refusal differently ("is not a valid duration", with other sample values), so its cases spell
  // the text out and take only DurationError from here.
  return "\"" + std::string(text) + "\" is not a duration (e.g. \"10s\", \"30m\"): " + DurationError(text);
}

// Exactly one side is filled: either `error` has text and `subtree` is empty, or `error` is empty
// and `subtree` holds the mounted command. Check `error` before dereferencing `subtree`.
struct Mounted {
  std::string error;  // empty when Build succeeded
  std::optional<cli::Command> subtree;
};

// Runs the whole path from text to command tree: parse the policy, hand it to Build together with
// the description, and reduce either failure to a string the cases can compare.
Mounted MountPolicy(const std::string& fragment) {
  // The header leaves its `wrap` block open and the brace added here closes it. A fragment is
  // therefore a run of statements inside that block, which is why a case can put "never delete
  // issue\n" in front of an action, or join several actions together.
  auto file = policy::Parse(kHeader + fragment + "}\n");
  // The prefix keeps a syntax slip in a fixture from passing as a mount refusal: the expected
  // texts start with "specverb:", so a policy that fails to parse cannot match one.
  if (!file) return {"policy does not parse: " + file.error().Text(), std::nullopt};
  Config config;
  // The config holds a pointer into the local `file`, so the parsed policy has to stay alive and
  // in place until Build has returned.
  config.Trelkfile = &*file;
  config.Spec = Description();
  auto built = Build(config);
  if (!built) return {built.error().Text(), std::nullopt};
  return {"", std::move(*built)};
}

// Cases are written as brace lists in this field order, name, policy, error. The last two are both
// strings, so swapping them would still compile.
struct RefusedCase {
  const char* name;
  std::string policy;
  std::string error;
};

// Requires the exact error for each case. A policy that unexpectedly mounts yields an empty error
// and fails here too, because the expected texts are not empty.
void ExpectRefused(const std::vector<RefusedCase>& cases) {
  for (const auto& c : cases) {
    // The cases share one EXPECT line, so the trace is what tells which of them failed. EXPECT
    // lets the loop go on, and one run reports each mismatch in the table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MountPolicy(c.policy).error, c.error);
  }
}

const std::string kA = "specverb: action \"a\"";
// The messages join the two words of `action list-all issue` with a hyphen, while the mounted leaf
// is reached as `issue` and then `list-all`, as the mounting cases below require.
const std::string kList = "specverb: action \"list-all-issue\"";
// Listing and creating share this path and differ only in the method, so an expectation puts GET
// or POST in front of it.
const std::string kIssuePath = "/repos/{owner}/{repo}/issues";

// Replaces the leaf of a call, a compensation and the canary in turn, and checks that the message
// names the right step: "call 1", "call 2 compensate" or "canary". A `never` or `cannot` line that
// mentions a leaf does not grant it, and a `never` also cancels a matching `can`.
TEST(ActionCallResolve, StepsOutsideTheCanGrantsAreRefused) {
  // Starts with a space because it follows a step label and its colon, as in `call 1:` + this
  // text.
  const std::string deleteIssue =
      " \"delete\" \"issue\" which no `can` grant authorizes (deny-by-default; add `can delete issue`)";
  // The last case breaks two things at once: `get task` is not granted and `color` is an unknown
  // argument. Only the grant is reported, which fixes the order, since arguments can be checked
  // only against a leaf that was found.
  ExpectRefused({
      {"call 1", With(kCall, "call get issue", "call delete issue"), kA + " call 1:" + deleteIssue},
      {"call 2", With(kCall, "call create issue", "call create comment"),
       kA + " call 2: \"create\" \"comment\" which no `can` grant authorizes (deny-by-default; add `can create "
            "comment`)"},
      {"compensation", With(kCall, "compensate edit issue", "compensate delete issue"),
       kA + " call 2 compensate:" + deleteIssue},
      {"canary", With(kCall, "canary get job", "canary get task"),
       kA + " canary: \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can get task`)"},
      {"granted only by never", "never delete issue\n" + With(kCall, "call get issue", "call delete issue"),
       kA + " call 1:" + deleteIssue},
      {"granted only by cannot", "cannot delete issue\n" + With(kCall, "call get issue", "call delete issue"),
       kA + " call 1:" + deleteIssue},
      {"a can that a never cancels",
       "can delete issue\nnever delete issue\n" + With(kCall, "compensate edit issue", "compensate delete issue"),
       kA + " call 2 compensate:" + deleteIssue},
      {"the lookup comes before the args", With(kCall, "call get issue {\nargs {", "call get task {\nargs { color x;"),
       kA + " call 1: \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can get task`)"},
  });
}

// Covers what a `$` value may refer to. `$x.y` reads the response bound by `as x`, and a call sees
// only the calls before it. A compensation also sees its own call, and the canary sees the calls
// but not itself. A plain `$x` must be a declared input.
TEST(ActionCallResolve, InputsAndReferences) {
  // Policies with two errors pin the order: inputs come before calls, and within an argument the
  // reference comes before the target. With `color $nope`, both `color` and `$nope` are wrong, and
  // the expected message speaks of `$nope` alone.
  ExpectRefused({
      {"an input with a default", With(kCall, "input title { flag }", "input title { flag; default \"[0]\" }"),
       kA + ": input \"title\": `default` is a poll-action pre-flight binding and is not supported on call actions "
            "(fail-closed)"},
      {"inputs are checked before the calls",
       With(With(kCall, "input title { flag }", "input title { flag; default \"[0]\" }"), "call get issue",
            "call get task"),
       kA + ": input \"title\": `default` is a poll-action pre-flight binding and is not supported on call actions "
            "(fail-closed)"},
      {"$x.y in call 1: nothing in scope", With(kCall, "index $index }\nas src", "index $prev.number }\nas src"),
       kA + " call 1: arg \"index\" references $prev.* but no step in scope binds `as prev`"},
      {"$x.y naming the call's own as", With(kCall, "index $index }\nas src", "index $src.number }\nas src"),
       kA + " call 1: arg \"index\" references $src.* but no step in scope binds `as src`"},
      {"$x.y naming an unknown step in call 2", With(kCall, "title $src.title", "title $source.title"),
       kA + " call 2: arg \"title\" references $source.* but no step in scope binds `as source`"},
      {"$x.y in a compensation", With(kCall, "index $dst.number; state", "index $moved.number; state"),
       kA + " call 2 compensate: arg \"index\" references $moved.* but no step in scope binds `as moved`"},
      {"$x.y naming the canary's own as", With(kCall, "id $dst.number;", "id $sample.id;"),
       kA + " canary: arg \"id\" references $sample.* but no step in scope binds `as sample`"},
      {"undeclared input", With(kCall, "repo $repo; index $index", "repo $repository; index $index"),
       kA + " call 1: arg \"repo\" references $repository, which no `input` declares"},
      {"a lone $", With(kCall, "owner $owner; repo $repo; index $index", "owner \"$\"; repo $repo; index $index"),
       kA + " call 1: arg \"owner\" references $, which no `input` declares"},
      {"undeclared input in the canary", With(kCall, "fields $src.title", "fields $fields"),
       kA + " canary: arg \"fields\" references $fields, which no `input` declares"},
      {"the reference is checked before the target", With(kCall, "title $src.title", "color $nope"),
       kA + " call 2: arg \"color\" references $nope, which no `input` declares"},
  });
}

// Covers the left side of an argument, which must be a path parameter or flag of the step's leaf.
// The references in these cases are all valid, so the check gets as far as the target: in `labels
// $title` the input `title` is declared and only `labels` is refused. Literal values are held to
// the same rule, as `status closed` shows.
TEST(ActionCallResolve, ArgumentTargets) {
  // The message shows the path template with its placeholders unfilled, since at mount time there
  // are no argument values to put in.
  const std::string issuePath = "GET /repos/{owner}/{repo}/issues/{index}";
  // `owner-repo` fills two path parameters at once, so it needs a leaf that has both; GET
  // /jobs/{id} has neither. In that case the extra call goes in ahead of the canary, after two
  // existing calls, and is therefore reported as "call 3".
  ExpectRefused({
      {"a name the leaf does not take", With(kCall, "title $src.title", "title $src.title; labels $title"),
       kA + " call 2: arg \"labels\" targets nothing on POST " + kIssuePath +
           " (not a path param or flag; fail-closed)"},
      {"positional args carry no name",
       With(kCall, "args { owner $owner; repo $repo; index $index }", "args $owner $repo $index"),
       kA + " call 1: arg \"\" targets nothing on " + issuePath + " (not a path param or flag; fail-closed)"},
      {"owner-repo on a leaf without owner and repo",
       With(kCall, "canary get job", "call get job {\nargs { owner-repo $owner; id $index }\n}\ncanary get job"),
       kA + " call 3: arg \"owner-repo\" needs the leaf to take owner+repo path params, but GET /jobs/{id} does not"},
      {"owner-repo in the canary", With(kCall, "id $dst.number;", "owner-repo $owner; id $dst.number;"),
       kA + " canary: arg \"owner-repo\" needs the leaf to take owner+repo path params, but GET /jobs/{id} does not"},
      {"a compensation arg", With(kCall, "state closed", "status closed"),
       kA + " call 2 compensate: arg \"status\" targets nothing on PATCH /repos/{owner}/{repo}/issues/{index} (not a "
            "path param or flag; fail-closed)"},
      {"the canary leaf",
       With(kCall, "canary get job {\nargs { id $dst.number; fields $src.title }",
            "canary get health {\nargs { id $dst.number }"),
       kA + " canary: arg \"id\" targets nothing on GET /health (not a path param or flag; fail-closed)"},
  });
}

// The paired errors fix this order: calls, then `fail-when`, then the canary. Inside the canary
// the lookup comes before the durations, `every` before `window`, and `degraded-when` before the
// arguments. Moving a check changes which message a policy with several errors gets, and fails a
// case here.
TEST(ActionCallResolve, FailWhenAndCanary) {
  // The bracket is never closed, so this is not valid JMESPath wherever it is used.
  const std::string bad = "foo[";
  // The durations fail in two separate ways. "5" and "soon" do not parse and carry the parser's
  // own error, while "0s", "0" and "-1m" parse and are then refused for not being greater than
  // zero.
  ExpectRefused({
      {"fail-when", With(kCall, "fail-when \"$dst.state == 'closed'\"", "fail-when \"foo[\""),
       kA + ": fail-when: " + JmesError(bad)},
      {"the calls come before fail-when",
       With(With(kCall, "fail-when \"$dst.state == 'closed'\"", "fail-when \"foo[\""), "call create issue",
            "call create comment"),
       kA + " call 2: \"create\" \"comment\" which no `can` grant authorizes (deny-by-default; add `can create "
            "comment`)"},
      {"fail-when comes before the canary",
       With(With(kCall, "fail-when \"$dst.state == 'closed'\"", "fail-when \"foo[\""), "canary get job",
            "canary get task"),
       kA + ": fail-when: " + JmesError(bad)},
      {"every not a duration", With(kCall, "every \"5s\"", "every \"soon\""),
       kA + ": canary every: " + NotADuration("soon")},
      {"every without a unit", With(kCall, "every \"5s\"", "every \"5\""), kA + ": canary every: " + NotADuration("5")},
      {"every zero", With(kCall, "every \"5s\"", "every \"0s\""),
       kA + ": canary every: \"0s\" must be greater than zero"},
      {"every bare zero", With(kCall, "every \"5s\"", "every \"0\""),
       kA + ": canary every: \"0\" must be greater than zero"},
      {"window not a duration", With(kCall, "window \"1m\"", "window \"1 minute\""),
       kA + ": canary window: " + NotADuration("1 minute")},
      {"window negative", With(kCall, "window \"1m\"", "window \"-1m\""),
       kA + ": canary window: \"-1m\" must be greater than zero"},
      {"every is checked before window",
       With(With(kCall, "every \"5s\"", "every \"0s\""), "window \"1m\"", "window \"soon\""),
       kA + ": canary every: \"0s\" must be greater than zero"},
      {"degraded-when", With(kCall, "degraded-when \"state != 'ok'\"", "degraded-when \"foo[\""),
       kA + ": canary degraded-when: " + JmesError(bad)},
      {"healthy-when", With(kCall, "healthy-when \"state == 'ok'\"", "healthy-when \"foo[\""),
       kA + ": canary healthy-when: " + JmesError(bad)},
      {"the expressions come before the canary args",
       With(With(kCall, "degraded-when \"state != 'ok'\"", "degraded-when \"foo[\""), "fields $src.title",
            "color $src.title"),
       kA + ": canary degraded-when: " + JmesError(bad)},
      {"the canary lookup comes before its durations",
       With(With(kCall, "every \"5s\"", "every \"soon\""), "canary get job", "canary get task"),
       kA + " canary: \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can get task`)"},
  });
}

// A poll has a single step, so its messages name no step: they read `action "a": every:` where the
// canary has `canary every:`. The pinned order is `every` before `timeout`, `until` before the
// arguments, the arguments before the input defaults, and for a default its syntax before its
// binding.
TEST(ActionPollResolve, EveryMountTimeCheck) {
  const std::string bad = "foo[";
  // `fields` is a real query parameter of the job leaf and a declared input, so both the target
  // and the reference are valid. What remains to refuse is its `default`, which is read from the
  // poll response and so has no value yet when the request is built.
  const std::string withDefaultBound = With(kPoll, "args { id $id }", "args { id $id; fields $fields }");
  // With no earlier step to read from, the text after `$` is taken whole as an input name:
  // `$id.number` is reported as the undeclared input `id.number`, although `id` itself is
  // declared. Calls and collections would report the same text as a step reference.
  ExpectRefused({
      {"not granted", With(kPoll, "poll get job", "poll get task"),
       kA + " polls \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can get task`)"},
      {"granted only by never", "never get task\n" + With(kPoll, "poll get job", "poll get task"),
       kA + " polls \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can get task`)"},
      {"every not a duration", With(kPoll, "every \"5s\"", "every \"soon\""), kA + ": every: " + NotADuration("soon")},
      {"every zero", With(kPoll, "every \"5s\"", "every \"0ms\""), kA + ": every: \"0ms\" must be greater than zero"},
      {"timeout without a unit", With(kPoll, "timeout \"1m\"", "timeout \"60\""),
       kA + ": timeout: " + NotADuration("60")},
      {"timeout with an unknown unit", With(kPoll, "timeout \"1m\"", "timeout \"1d\""),
       kA + ": timeout: " + NotADuration("1d")},
      {"timeout negative", With(kPoll, "timeout \"1m\"", "timeout \"-1m\""),
       kA + ": timeout: \"-1m\" must be greater than zero"},
      {"every is checked before timeout",
       With(With(kPoll, "every \"5s\"", "every \"0s\""), "timeout \"1m\"", "timeout \"soon\""),
       kA + ": every: \"0s\" must be greater than zero"},
      {"until", With(kPoll, "until \"state == 'done'\"", "until \"foo[\""), kA + ": until: " + JmesError(bad)},
      {"fail-when", With(kPoll, "fail-when \"$job.state == 'failed'\"", "fail-when \"foo[\""),
       kA + ": fail-when: " + JmesError(bad)},
      {"until is checked before the args",
       With(With(kPoll, "until \"state == 'done'\"", "until \"foo[\""), "args { id $id }", "args { id $nope }"),
       kA + ": until: " + JmesError(bad)},
      {"undeclared input", With(kPoll, "args { id $id }", "args { id $nope }"),
       kA + ": arg \"id\" references $nope, which no `input` declares"},
      {"$x.y names an input, not a step", With(kPoll, "args { id $id }", "args { id $id.number }"),
       kA + ": arg \"id\" references $id.number, which no `input` declares"},
      {"a lone $", With(kPoll, "args { id $id }", "args { id \"$\" }"),
       kA + ": arg \"id\" references $, which no `input` declares"},
      {"owner-repo on a leaf without owner and repo", With(kPoll, "args { id $id }", "args { id $id; owner-repo $id }"),
       kA + ": arg \"owner-repo\" needs the leaf to take owner+repo path params, but GET /jobs/{id} does not"},
      {"a name the leaf does not take", With(kPoll, "args { id $id }", "args { id $id; color $id }"),
       kA + ": arg \"color\" targets nothing on GET /jobs/{id} (not a path param or flag; fail-closed)"},
      {"a default that does not compile", With(kPoll, "default \"[0].name\"", "default \"foo[\""),
       kA + ": input \"fields\" default: " + JmesError(bad)},
      {"a defaulted input bound by an arg", withDefaultBound,
       kA + ": input \"fields\" has a `default` resolved from the poll response, so it cannot also bind poll arg "
            "\"fields\" (the request is built before the default resolves; fail-closed)"},
      {"the default compiles before the binding check",
       With(withDefaultBound, "default \"[0].name\"", "default \"foo[\""),
       kA + ": input \"fields\" default: " + JmesError(bad)},
      {"the args are checked before the defaults",
       With(With(kPoll, "default \"[0].name\"", "default \"foo[\""), "args { id $id }", "args { id $nope }"),
       kA + ": arg \"id\" references $nope, which no `input` declares"},
  });
}

// The cases fix the order inputs, lookup; then `default-limit`, `page-param`, `limit-param`;
// `limit` before the arguments; and `fail-when` before `cache`. Argument errors are labelled
// `collect:`, while errors in the other settings follow the action's name directly.
TEST(ActionCollectResolve, EveryMountTimeCheck) {
  const std::string bad = "foo[";
  const std::string listPath = "GET " + kIssuePath;
  // Some cases rely on which leaf is swapped in. Against `create issue`, `title` is a body field,
  // which shows that the paging parameters must be query flags and not just any flag. Against
  // `list job`, `page` and `limit` still exist, so the paging checks pass and the `owner-repo`
  // argument is reached.
  ExpectRefused({
      {"an input with a default", With(kCollect, "input state { flag }", "input state { flag; default \"open\" }"),
       kList + ": input \"state\": `default` is a poll-action pre-flight binding and is not supported on collect "
               "actions (fail-closed)"},
      {"inputs are checked before the lookup",
       With(With(kCollect, "input state { flag }", "input state { flag; default \"open\" }"), "collect list issue",
            "collect list task"),
       kList + ": input \"state\": `default` is a poll-action pre-flight binding and is not supported on collect "
               "actions (fail-closed)"},
      {"not granted", With(kCollect, "collect list issue", "collect list task"),
       kList + " collects \"list\" \"task\" which no `can` grant authorizes (deny-by-default; add `can list task`)"},
      {"granted only by never", "never list task\n" + With(kCollect, "collect list issue", "collect list task"),
       kList + " collects \"list\" \"task\" which no `can` grant authorizes (deny-by-default; add `can list task`)"},
      {"default-limit zero", With(kCollect, "default-limit \"50\"", "default-limit \"0\""),
       kList + ": default-limit \"0\" must be a positive integer"},
      {"default-limit negative", With(kCollect, "default-limit \"50\"", "default-limit \"-5\""),
       kList + ": default-limit \"-5\" must be a positive integer"},
      {"default-limit a word", With(kCollect, "default-limit \"50\"", "default-limit \"fifty\""),
       kList + ": default-limit \"fifty\" must be a positive integer"},
      {"default-limit a fraction", With(kCollect, "default-limit \"50\"", "default-limit \"2.5\""),
       kList + ": default-limit \"2.5\" must be a positive integer"},
      {"default-limit is checked before page-param",
       With(With(kCollect, "default-limit \"50\"", "default-limit \"0\""), "page-param page", "page-param owner"),
       kList + ": default-limit \"0\" must be a positive integer"},
      {"page-param a path param", With(kCollect, "page-param page", "page-param owner"),
       kList + ": page-param \"owner\" is not a query flag on " + listPath},
      {"page-param a body field",
       With(With(kCollect, "collect list issue", "collect create issue"), "page-param page", "page-param title"),
       kList + ": page-param \"title\" is not a query flag on POST " + kIssuePath},
      {"limit-param unknown", With(kCollect, "limit-param limit", "limit-param size"),
       kList + ": limit-param \"size\" is not a query flag on " + listPath},
      {"page-param is checked before limit-param",
       With(With(kCollect, "page-param page", "page-param p"), "limit-param limit", "limit-param size"),
       kList + ": page-param \"p\" is not a query flag on " + listPath},
      {"limit names no input", With(kCollect, "limit $limit", "limit $size"),
       kList + ": limit references $size, which no `input` declares"},
      {"limit is checked before the args",
       With(With(kCollect, "limit $limit", "limit $size"), "state $state", "state $nope"),
       kList + ": limit references $size, which no `input` declares"},
      {"$x.y: nothing is in scope", With(kCollect, "state $state", "state $prev.state"),
       kList + " collect: arg \"state\" references $prev.* but no step in scope binds `as prev`"},
      {"$x.y naming the collection's own as", With(kCollect, "state $state", "state $issues.state"),
       kList + " collect: arg \"state\" references $issues.* but no step in scope binds `as issues`"},
      {"undeclared input", With(kCollect, "state $state", "state $nope"),
       kList + " collect: arg \"state\" references $nope, which no `input` declares"},
      {"a name the leaf does not take", With(kCollect, "state $state", "color $state"),
       kList + " collect: arg \"color\" targets nothing on " + listPath + " (not a path param or flag; fail-closed)"},
      {"owner-repo on a leaf without owner and repo",
       With(With(kCollect, "collect list issue", "collect list job"), "args { owner $owner; repo $repo; state $state }",
            "args { owner-repo $owner }"),
       kList + " collect: arg \"owner-repo\" needs the leaf to take owner+repo path params, but GET /jobs does not"},
      {"fail-when", With(kCollect, "fail-when \"$issues[?locked]\"", "fail-when \"foo[\""),
       kList + ": fail-when: " + JmesError(bad)},
      {"fail-when is checked before cache",
       With(With(kCollect, "fail-when \"$issues[?locked]\"", "fail-when \"foo[\""), "cache \"10m\"", "cache \"0\""),
       kList + ": fail-when: " + JmesError(bad)},
      {"cache not a duration", With(kCollect, "cache \"10m\"", "cache \"ten minutes\""),
       kList +
           ": cache \"ten minutes\" is not a valid duration (e.g. \"10m\", \"1h\"): " + DurationError("ten minutes")},
      {"cache without a unit", With(kCollect, "cache \"10m\"", "cache \"600\""),
       kList + ": cache \"600\" is not a valid duration (e.g. \"10m\", \"1h\"): " + DurationError("600")},
      {"cache zero", With(kCollect, "cache \"10m\"", "cache \"0\""),
       kList + ": cache \"0\" must be a positive duration"},
      {"cache negative", With(kCollect, "cache \"10m\"", "cache \"-10m\""),
       kList + ": cache \"-10m\" must be a positive duration"},
  });
}

// An input becomes a flag of the action's leaf, so it may not take the name
// of a flag the leaf already has.
TEST(ActionInputFlags, NamesOfTheLeafsOwnFlagsAreRefused) {
  // The input's name appears twice in the message, once quoted and once as the flag: collides(kA,
  // "output") ends in `input "output" collides with the action's own --output flag (fail-closed)`.
  auto collides = [](const std::string& prefix, const char* input) {
    return prefix + ": input \"" + input + "\" collides with the action's own --" + input + " flag (fail-closed)";
  };
  // Each of these lines occurs once in its fixture. A case replaces the line with itself plus a
  // second input, so the original declaration stays and the references to it still resolve.
  const std::string callInput = "input title { flag }";
  const std::string pollInput = "input id { positional; required }";
  const std::string collectInput = "input limit { flag }";
  // `dry-run` and `output` are tried on calls and polls. `no-cache` and `refresh` are refused here
  // because the collection has a `cache` setting; the mounting cases below accept `no-cache` on a
  // poll and `refresh` on a collection without a cache.
  ExpectRefused({
      {"call: dry-run", With(kCall, callInput, callInput + "\ninput dry-run { flag }"), collides(kA, "dry-run")},
      {"call: output", With(kCall, callInput, callInput + "\ninput output { flag }"), collides(kA, "output")},
      {"poll: output", With(kPoll, pollInput, pollInput + "\ninput output { flag }"), collides(kA, "output")},
      {"poll: dry-run", With(kPoll, pollInput, pollInput + "\ninput dry-run { flag }"), collides(kA, "dry-run")},
      {"collect: dry-run", With(kCollect, collectInput, collectInput + "\ninput dry-run { flag }"),
       collides(kList, "dry-run")},
      {"cached collect: no-cache", With(kCollect, collectInput, collectInput + "\ninput no-cache { flag }"),
       collides(kList, "no-cache")},
      {"cached collect: refresh", With(kCollect, collectInput, collectInput + "\ninput refresh { flag }"),
       collides(kList, "refresh")},
  });
}

struct MountsCase {
  const char* name;
  std::string policy;
  std::vector<std::string> leaf;  // path of the action's leaf under the subtree
};

// The counterpart of the refusals: each policy comes close to one that is refused above but must
// mount, so a check that became too strict fails here.
TEST(ActionResolveMounts, ValidActionsMountTheirLeaf) {
  // An action declared with one word is found under the `action` group, while one declared with a
  // verb and a noun sits under its noun, next to the leaves for that noun.
  const std::vector<std::string> named = {"action", "a"};
  const std::vector<std::string> listAll = {"issue", "list-all"};
  // Several cases mirror a refusal. `$x.y` resolves in a poll when an input really has the name
  // `x.y`, and `override can` restores a leaf that `never` took away. That case also drops `state
  // closed`, because the delete operation takes no body and `state` would have no target.
  const MountsCase cases[] = {
      {"calls reading earlier calls, own compensation and canary", kCall, named},
      {"$x.y in call 1's own compensation",
       With(kCall, "as src\n",
            "as src\ncompensate edit issue {\nargs { owner $owner; repo $repo; index $src.number }\n}\n"),
       named},
      {"owner-repo on a leaf with owner and repo",
       With(kCall, "args { owner $owner; repo $repo; index $index }", "args { owner-repo $owner; index $index }"),
       named},
      {"a query flag as a target",
       With(kCall, "canary get job",
            "call list issue {\nargs { owner $owner; repo $repo; state open }\n}\ncanary get job"),
       named},
      {"no healthy-when", With(kCall, "healthy-when \"state == 'ok'\"\n", ""), named},
      {"compound and fractional durations",
       With(With(kCall, "every \"5s\"", "every \"1.5s\""), "window \"1m\"", "window \"2h45m\""), named},
      {"an override lifts a never",
       "never delete issue\noverride can delete issue\n" +
           With(With(kCall, "compensate edit issue", "compensate delete issue"), "; state closed", ""),
       named},
      {"a poll with an unbound default", kPoll, named},
      {"a poll input literally named x.y",
       With(With(kPoll, "input id { positional; required }", "input \"x.y\" { positional; required }"),
            "args { id $id }", "args { id \"$x.y\" }"),
       named},
      {"a poll input named like a cache flag", With(kPoll, "input id", "input no-cache { flag }\ninput id"), named},
      {"a cached collection", kCollect, listAll},
      {"a literal limit", With(kCollect, "limit $limit", "limit \"25\""), listAll},
      {"an uncached collection takes an input named refresh",
       With(With(kCollect, "cache \"10m\"\n", ""), "input limit { flag }",
            "input limit { flag }\ninput refresh { flag }"),
       listAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mounted = MountPolicy(c.policy);
    // Fatal on purpose: after a refusal `subtree` is empty and the dereference below would be
    // undefined. It ends the whole test, so the cases after a failing one do not run.
    ASSERT_EQ(mounted.error, "");
    // Points into `mounted`, which lives for one turn of the loop, so the walk has to finish
    // within it.
    const cli::Command* at = &*mounted.subtree;
    for (const auto& word : c.leaf) {
      at = at->FindCommand(word);
      // Has to stop the walk at once, because the next turn would call FindCommand through a null
      // pointer.
      ASSERT_NE(at, nullptr) << "no command " << word;
    }
  }
}

// Three actions share one policy: `a` is valid, while `b` and `c` each name a leaf that is not
// granted. The error must be the one for `b`, so a valid action in front does not end the check,
// and a later error does not replace an earlier one.
TEST(ActionResolveMounts, TheFirstFailingActionInFileOrderIsReported) {
  // The actions are renamed so that the message shows which one was reported. `b` is a poll and
  // `c` a call sequence, so the expected result also rules out resolving all call sequences ahead
  // of the polls.
  const std::string first = With(With(kPoll, "action a", "action b"), "poll get job", "poll get task");
  const std::string second = With(With(kCall, "action a", "action c"), "call get issue", "call delete issue");
  EXPECT_EQ(MountPolicy(kCall + first + second).error,
            "specverb: action \"b\" polls \"get\" \"task\" which no `can` grant authorizes (deny-by-default; add `can "
            "get task`)");
}

}  // namespace
}  // namespace ostrel::engine
