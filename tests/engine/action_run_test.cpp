// Running actions inside the engine against a scripted HTTP client: the
// coded kinds and codes of their failures (a process only shows exit status
// 1), and the page bound of collections against an API that never ends.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "engine/mount.h"
#include "guard/coded_error.h"
#include "policy/parse.h"
#include "render/render.h"

namespace ostrel::engine {
namespace {

// Answers every request through `answer`, recording the URLs asked for.
class ScriptedClient final : public http::Client {
 public:
  using Answer = std::function<http::Response(const http::Request&)>;
  explicit ScriptedClient(Answer answer) : answer_(std::move(answer)) {}
  // The interface makes this const, so the log and its mutex are mutable. The lock is held while
  // the answer runs: an answer may change captured state such as a page counter without a lock of
  // its own, but one that called urls() on this client would deadlock, because std::mutex is not
  // recursive.
  Result<http::Response> Do(const Context&, const http::Request& request, const http::Credentials&) const override {
    std::lock_guard lock(mu_);
    // Recorded before the answer is produced, as method, space and URL, so a request counts as
    // sent whatever the answer turns out to be.
    urls_.push_back(request.method + " " + request.url);
    return answer_(request);
  }
  // Returns a copy made under the lock, so a test can compare it without holding anything.
  std::vector<std::string> urls() const {
    std::lock_guard lock(mu_);
    return urls_;
  }

 private:
  Answer answer_;
  mutable std::mutex mu_;
  mutable std::vector<std::string> urls_;
};

// Only 404 gets its own reason phrase; other statuses say "OK". The reason matters because it
// shows up in error text, as in "-> 404 Not Found: gone".
http::Response JSON(int status, std::string body) {
  http::Response r;
  r.status = status;
  r.reason = status == 404 ? "Not Found" : "OK";
  r.body = std::move(body);
  return r;
}

// The paths here have to line up with kPolicy: "can list item" needs the /items collection, "can
// get job" needs /jobs/{id}, and the page and limit parameters are the ones the collect block
// names.
constexpr char kDescription[] = R"({"openapi":"3.0.3","info":{"title":"t","version":"1"},"paths":{
  "/items":{"get":{"operationId":"listItems","parameters":[
    {"name":"page","in":"query","schema":{"type":"integer"}},
    {"name":"limit","in":"query","schema":{"type":"integer"}}]}},
  "/jobs/{id}":{"get":{"operationId":"getJob","parameters":[
    {"name":"id","in":"path","required":true,"schema":{"type":"string"}}]}}}})";

// The numbers drive the tests. A default-limit of 2 makes a page of two elements a full one, and a
// 100ms timeout with a poll every 20ms keeps the timeout case short. In two-steps the second call
// ignores the input and asks for the literal id "missing", which gives a scripted client a URL to
// fail on.
constexpr char kPolicy[] = R"(wrap t ops shop {
  spec shop.json
  base-url "http://api.test"
  auth header-token {
    header x-api-key
    value literal k
  }
  can list item
  can get job
  action all-items {
    collect list item {
      page-param page
      limit-param limit
      default-limit "2"
      as items
    }
  }
  action wait-job {
    input id { positional; required; }
    poll get job {
      args { id $id }
      until "state == 'done'"
      every "20ms"
      timeout "100ms"
      as job
    }
    fail-when "$job.ok == `false`"
  }
  action two-steps {
    input id { positional; required; }
    call get job { args { id $id }; as first; }
    call get job { args { id "missing" }; }
  }
})";

struct Ran {
  Status status;
  std::string out;
};

// Runs one command line through parse, build and dispatch, and returns the status with what was
// written to standard output; the error stream is dropped. The client is shared so that the caller
// can read its URLs afterwards. With maxPages left at 0 the built-in bound applies, which the
// repeated-page test shows to be 10000.
Ran RunAction(std::shared_ptr<ScriptedClient> client, std::vector<std::string> args, int64_t maxPages = 0) {
  auto file = policy::Parse(kPolicy);
  // EXPECT with an early return, because the ASSERT macros need a function returning void. The
  // error text is only evaluated when the expectation fails, so error() is not called on a good
  // result.
  EXPECT_TRUE(file) << file.error().Text();
  if (!file) return {};
  Config config;
  // The config holds a plain pointer to the parsed policy, so `file` has to stay alive while the
  // config is in use; here it lives until after the dispatch.
  config.Trelkfile = &*file;
  config.Spec = kDescription;
  config.HTTPClient = client;
  config.max_collect_pages = maxPages;
  auto built = Build(config);
  EXPECT_TRUE(built) << built.error().Text();
  if (!built) return {};
  // Commands start at the last word of "wrap t ops shop", so tests pass only what follows it.
  args.insert(args.begin(), "shop");
  std::ostringstream out, err;
  Ran ran{cli::Dispatch(*built, args, Context::Background(), out, err), ""};
  // Read after Dispatch has returned; the stream is empty before that.
  ran.out = out.str();
  return ran;
}

// Compares the whole message, not a part of it. An ASSERT that fails here leaves only this helper,
// so the calling test carries on with its later checks.
void ExpectCoded(const Status& status, int code, std::string_view kind, const std::string& text) {
  ASSERT_FALSE(status);
  const auto* coded = guard::AsCoded(status.error());
  // Stops before the dereferences below when the error carries no code.
  ASSERT_NE(coded, nullptr) << status.error().Text();
  EXPECT_EQ(coded->Code(), code);
  EXPECT_EQ(coded->Kind(), kind);
  EXPECT_EQ(status.error().Text(), text);
}

TEST(ActionRun, CollectionStopsAtThePageBound) {
  // Page n answers [2n, 2n+1]: [2,3], then [4,5], then [6,7]. Two elements match the limit of 2,
  // so no page is short, and no page equals the one before it. That leaves the bound of 3 as the
  // only thing that can end the run.
  int page = 0;
  auto client = std::make_shared<ScriptedClient>([&](const http::Request&) {
    ++page;  // every page full and new: an API that never ends
    return JSON(200, "[" + std::to_string(2 * page) + "," + std::to_string(2 * page + 1) + "]");
  });
  auto ran = RunAction(client, {"action", "all-items"}, 3);
  ExpectCoded(ran.status, 3, "action_failed",
              "collect reached 3 pages without a short page; a collection stops at a repeated page or after 3 pages");
  // The bound takes effect after the third full page, without a fourth request, and the elements
  // gathered so far are not printed.
  EXPECT_EQ(client->urls().size(), 3u);
  EXPECT_EQ(ran.out, "");
}

TEST(ActionRun, CollectionRefusesARepeatedPage) {
  // Two elements fill the page, so the run can't end early on a short page; the second answer has
  // to be compared with the first.
  auto client = std::make_shared<ScriptedClient>([](const http::Request&) { return JSON(200, R"([{"a":1},{"a":2}])"); });
  auto ran = RunAction(client, {"action", "all-items"});
  ExpectCoded(ran.status, 3, "action_failed",
              "collect page 2 repeats page 1 exactly (the API seems to ignore \"page\"); a collection stops at a "
              "repeated page or after 10000 pages");
  // Two requests are needed to notice the repeat. The limit=2 comes from default-limit in the
  // policy, since the command line gives none.
  EXPECT_EQ(client->urls(), (std::vector<std::string>{"GET http://api.test/items?limit=2&page=1",
                                                      "GET http://api.test/items?limit=2&page=2"}));
}

TEST(ActionRun, FailureKindsAndCodes) {
  // The poll never settles; fail-when matches once it does; the second call 404s.
  auto pending = std::make_shared<ScriptedClient>([](const http::Request&) { return JSON(200, R"({"state":"run"})"); });
  // The state stays "run", so `until` is false on each poll and the case really waits out the
  // 100ms. A timeout has its own kind but shares code 3 with other action failures.
  ExpectCoded(RunAction(pending, {"action", "wait-job", "7"}).status, 3, "action_timeout",
              "action \"wait-job\": `until` did not settle within 100ms");

  auto failed = std::make_shared<ScriptedClient>(
      [](const http::Request&) { return JSON(200, R"({"state":"done","ok":false})"); });
  // The first poll already satisfies `until`, so fail-when is what decides. A matched predicate
  // exits with 1, not the 3 used for a timeout or a failed call.
  auto ran = RunAction(failed, {"action", "wait-job", "7"});
  ExpectCoded(ran.status, 1, "action_failed", "action \"wait-job\": fail-when predicate matched");
  // The polled value is still printed although the action fails, with its keys sorted: the answer
  // sends state first, the output shows ok first.
  EXPECT_EQ(ran.out, "ok: false\nstate: done\n");

  auto missing = std::make_shared<ScriptedClient>([](const http::Request& r) {
    // The first call asks for /jobs/7 and succeeds; only the second URL ends in /missing. Calls
    // are counted from 1 in the message, hence "call 2".
    return r.url.ends_with("/missing") ? JSON(404, "gone") : JSON(200, R"({"state":"done"})");
  });
  ExpectCoded(RunAction(missing, {"action", "two-steps", "7"}).status, 3, "action_failed",
              "call 2 (get): GET http://api.test/jobs/missing -> 404 Not Found: gone");
}

// Nothing goes out for a request that cannot succeed, from a leaf or from any
// kind of action, for real or as a plan: an unknown output name or a query
// that does not compile fails with the text rendering would have given after
// the answer came, and an empty path value like a dot segment.
TEST(ActionRun, NothingIsSentForARequestThatCannotSucceed) {
  // Both expected texts come from Render itself, so the early check is held to the same wording as
  // rendering, whatever that wording is.
  const std::string unknown = render::Render("{}", "", "JSON").error().Text();
  const std::string badQuery = render::Render("{}", "foo(", "").error().Text();
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"item", "list", "--output", "JSON"}, unknown},
      {{"item", "list", "--output", "JSON", "--dry-run"}, unknown},
      {{"job", "get", "7", "--query", "foo("}, badQuery},
      {{"job", "get", "7", "--query", "foo(", "--dry-run"}, badQuery},
      {{"job", "get", ""}, "get: path argument id=\"\" is empty and cannot name a path element"},
      {{"job", "get", "", "--dry-run"}, "get: path argument id=\"\" is empty and cannot name a path element"},
      {{"action", "all-items", "--output", "JSON"}, unknown},
      {{"action", "wait-job", "7", "--output", "JSON"}, unknown},
      {{"action", "two-steps", "7", "--output", "JSON"}, unknown},
      {{"action", "two-steps", "7", "--output", "JSON", "--dry-run"}, unknown},
  };
  for (const auto& c : cases) {
    // The last argument is part of the trace because it tells a --dry-run row from its twin.
    // Indexing is fine as long as a row has at least two arguments.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    // A fresh client per row keeps the URL log empty at the start. Its answer would satisfy
    // `until` at once, so a request that slipped out would show up in the log rather than hang the
    // test.
    auto client = std::make_shared<ScriptedClient>([](const http::Request&) { return JSON(200, R"({"state":"done"})"); });
    auto ran = RunAction(client, c.args);
    // Code 5 and user_error set these apart from the codes 1 and 3 of failures found after
    // sending.
    ExpectCoded(ran.status, 5, "user_error", c.text);
    EXPECT_TRUE(client->urls().empty());
    EXPECT_EQ(ran.out, "");
  }
  // The loop compares against Render's own output, so this pins that the text really is a JMESPath
  // error for the given query.
  EXPECT_TRUE(badQuery.starts_with("respfmt: jmespath \"foo(\": ")) << badQuery;
}

}  // namespace
}  // namespace ostrel::engine
