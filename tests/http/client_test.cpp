// The client against servers on 127.0.0.1, started and stopped by each test.
#include "http/client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <optional>
#include <thread>

#include "http/multipart.h"
#include "http/request_error.h"
#include "support/httplib_server.h"
#include "support/scoped_env.h"

namespace ostrel::http {
namespace {

using namespace std::chrono_literals;

using LocalServer = test::HttplibServer;

ClientOptions Direct(std::chrono::milliseconds timeout = 5s) {
  ClientOptions options;
  options.timeout = timeout;
  options.proxy_from_environment = false;
  return options;
}

Request Make(std::string method, std::string url, Headers headers = {}, std::optional<std::string> body = {}) {
  return Request{std::move(method), std::move(url), std::move(headers), std::move(body), ""};
}

FailureKind KindOf(const Error& e) {
  auto* r = AsRequestError(e);
  return r ? r->Kind() : FailureKind::kTransport;
}

// Records what reached the server, for assertions after the exchange.
struct Seen {
  std::string method, body, query;
  httplib::Headers headers;
  int hits = 0;
  void Record(const httplib::Request& req) {
    method = req.method;
    body = req.body;
    headers = req.headers;
    query = req.get_param_value("api_key");
    ++hits;
  }
  bool Has(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class ClientTest : public ::testing::Test {
 protected:
  LocalServer server;
  Seen seen;
  Client client{Direct()};
  Context ctx = Context::Background();
};

TEST_F(ClientTest, GetSendsHeadersAndNoBody) {
  server->Get("/items", [&](const httplib::Request& req, httplib::Response& res) {
    seen.Record(req);
    res.set_content(R"({"ok":true})", "application/json");
  });
  server.Start();
  auto r = client.Do(ctx, Make("GET", server.Url("/items?a=1"), {{"X-Api-Key", "k"}}));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->StatusLine(), "200 OK");
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(FindHeader(r->headers, "content-type"), "application/json");
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.Header("X-Api-Key"), "k");
  EXPECT_FALSE(seen.Has("Content-Type"));
  EXPECT_FALSE(seen.Has("Content-Length"));
  EXPECT_EQ(seen.body, "");
}

TEST_F(ClientTest, MutatingMethodsSendTheBodyAsGiven) {
  for (std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    auto handler = [&](const httplib::Request& req, httplib::Response& res) {
      seen.Record(req);
      res.status = 201;
      res.set_content("{}", "application/json");
    };
    if (method == "POST") server->Post("/x", handler);
    if (method == "PUT") server->Put("/x", handler);
    if (method == "PATCH") server->Patch("/x", handler);
    if (method == "DELETE") server->Delete("/x", handler);
  }
  server.Start();
  for (std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    auto r = client.Do(ctx, Make(method, server.Url("/x"), {{"Content-Type", "application/json"}}, R"({"a":2})"));
    ASSERT_TRUE(r) << method << ": " << r.error().Text();
    EXPECT_EQ(r->StatusLine(), "201 Created");
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.body, R"({"a":2})");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_EQ(seen.Header("Content-Length"), "7");
    EXPECT_FALSE(seen.Has("Expect"));
  }
}

TEST_F(ClientTest, NoContentTypeUnlessTheCallerSetsOne) {
  server->Post("/x", [&](const httplib::Request& req, httplib::Response&) { seen.Record(req); });
  server.Start();
  ASSERT_TRUE(client.Do(ctx, Make("POST", server.Url("/x"), {}, "raw")));
  EXPECT_FALSE(seen.Has("Content-Type"));
  EXPECT_EQ(seen.body, "raw");
  ASSERT_TRUE(client.Do(ctx, Make("POST", server.Url("/x"))));
  EXPECT_EQ(seen.Header("Content-Length"), "0");
  EXPECT_FALSE(seen.Has("Content-Type"));
}

TEST_F(ClientTest, EmptyAnswersAndErrorStatusesAreResponses) {
  server->Delete("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(" no such thing\n", "text/plain");
  });
  server.Start();
  auto gone = client.Do(ctx, Make("DELETE", server.Url("/gone")));
  ASSERT_TRUE(gone) << gone.error().Text();
  EXPECT_EQ(gone->StatusLine(), "204 No Content");
  EXPECT_EQ(gone->body, "");
  auto missing = client.Do(ctx, Make("GET", server.Url("/missing")));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->StatusLine(), "404 Not Found");
  EXPECT_EQ(missing->body, " no such thing\n");
  auto head = client.Do(ctx, Make("HEAD", server.Url("/missing")));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(head->body, "");
}

TEST_F(ClientTest, GetFollowsRedirects) {
  server->Get("/old", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/mid", 301); });
  server->Get("/mid", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("new?x=1", 307); });
  server->Get("/new", [&](const httplib::Request& req, httplib::Response& res) {
    seen.Record(req);
    res.set_content("landed", "text/plain");
  });
  server.Start();
  auto r = client.Do(ctx, Make("GET", server.Url("/old"), {{"Authorization", "Bearer t"}}), {"Authorization", {}});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->body, "landed");
  EXPECT_EQ(r->url, server.Url("/new?x=1"));
  EXPECT_EQ(seen.Header("Authorization"), "Bearer t");  // same origin
}

TEST_F(ClientTest, RedirectLoopsEnd) {
  server->Get("/loop", [&](const httplib::Request& req, httplib::Response& res) {
    seen.Record(req);
    res.set_redirect("/loop", 302);
  });
  server.Start();
  auto r = client.Do(ctx, Make("GET", server.Url("/loop")));
  ASSERT_FALSE(r);
  EXPECT_EQ(KindOf(r.error()), FailureKind::kRedirectRefused);
  EXPECT_EQ(r.error().Text(), "stopped after 10 redirects (next target " + server.Url("/loop") + ")");
  EXPECT_EQ(seen.hits, 11);
}

// libcurl resolves a relative Location against the URL it answered, user-info
// and all: the refusal still shows none of it.
TEST_F(ClientTest, RedirectRefusalsShowNoUserInfo) {
  server->Get("/loop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  server.Start();
  std::string base = server.Url("");
  std::string with_password = "http://user:pw-s3cret@" + base.substr(std::string("http://").size());
  auto r = client.Do(ctx, Make("GET", with_password + "/loop"));
  ASSERT_FALSE(r);
  EXPECT_EQ(KindOf(r.error()), FailureKind::kRedirectRefused);
  EXPECT_EQ(r.error().Text(), "stopped after 10 redirects (next target " + server.Url("/loop") + ")");
}

TEST_F(ClientTest, PostRedirectIsRefusedAndNotFollowed) {
  for (int status : {302, 307}) {
    server->Post("/p" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/elsewhere", status);
    });
  }
  server->Get("/elsewhere", [&](const httplib::Request& req, httplib::Response&) { seen.Record(req); });
  server->Post("/elsewhere", [&](const httplib::Request& req, httplib::Response&) { seen.Record(req); });
  server.Start();
  for (int status : {302, 307}) {
    auto r = client.Do(ctx, Make("POST", server.Url("/p" + std::to_string(status)), {}, "{}"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "refusing to follow a POST redirect to " + server.Url("/elsewhere") +
                                    "; a mutating verb must not be silently downgraded");
    EXPECT_EQ(KindOf(r.error()), FailureKind::kMutatingRedirect);
  }
  EXPECT_EQ(seen.hits, 0);
}

TEST_F(ClientTest, CredentialsAreNotSentToAnotherOrigin) {
  LocalServer other;
  Seen landed;
  other->Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
    landed.Record(req);
    res.set_content("[]", "application/json");
  });
  other.Start();
  server->Get("/start", [&](const httplib::Request& req, httplib::Response& res) {
    seen.Record(req);
    res.set_redirect(other.Url("/land?api_key=" + req.get_param_value("api_key") + "&x=1"), 302);
  });
  server.Start();
  Request r = Make("GET", server.Url("/start?api_key=s3cret"),
                   {{"X-Api-Key", "k"}, {"Authorization", "Bearer t"}, {"X-Keep", "1"}});
  auto res = client.Do(ctx, r, {"x-api-key", {"api_key"}});
  ASSERT_TRUE(res) << res.error().Text();
  EXPECT_EQ(seen.Header("X-Api-Key"), "k");
  EXPECT_EQ(seen.query, "s3cret");
  EXPECT_EQ(landed.hits, 1);
  EXPECT_FALSE(landed.Has("X-Api-Key"));
  EXPECT_FALSE(landed.Has("Authorization"));
  EXPECT_EQ(landed.Header("X-Keep"), "1");
  EXPECT_EQ(landed.query, "");
  EXPECT_EQ(res->url, other.Url("/land?x=1"));
}

TEST_F(ClientTest, WholeExchangeLimit) {
  std::atomic<bool> release{false};
  server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  server.Start();
  Client quick(Direct(200ms));
  auto start = std::chrono::steady_clock::now();
  auto r = quick.Do(ctx, Make("GET", server.Url("/slow")));
  auto took = std::chrono::steady_clock::now() - start;
  release = true;
  ASSERT_FALSE(r);
  EXPECT_EQ(KindOf(r.error()), FailureKind::kTimeout);
  EXPECT_EQ(r.error().Text(),
            "GET \"" + server.Url("/slow") + "\": timed out after 200ms (the limit of the whole exchange)");
  EXPECT_LT(took, 2s);
}

TEST_F(ClientTest, ContextDeadlineAndCancel) {
  std::atomic<bool> release{false};
  server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  server.Start();

  auto deadline = client.Do(ctx.WithTimeout(200ms), Make("GET", server.Url("/slow")));
  ASSERT_FALSE(deadline);
  EXPECT_EQ(KindOf(deadline.error()), FailureKind::kCancelled);
  EXPECT_NE(deadline.error().Text().find("context deadline exceeded"), std::string::npos);

  Context cancellable = ctx.WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancellable.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto cancelled = client.Do(cancellable, Make("GET", server.Url("/slow")));
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  release = true;
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(KindOf(cancelled.error()), FailureKind::kCancelled);
  EXPECT_NE(cancelled.error().Text().find("context canceled"), std::string::npos);
  EXPECT_LT(took, 3s);

  auto already = client.Do(cancellable, Make("GET", server.Url("/slow")));
  ASSERT_FALSE(already);
  EXPECT_EQ(KindOf(already.error()), FailureKind::kCancelled);
}

TEST_F(ClientTest, UnreachableServerQuotesTheUrlWithoutCredentials) {
  std::string url;
  {
    LocalServer closed;
    closed.Start();
    url = closed.Url("/x");
  }
  auto r = client.Do(ctx, Make("GET", url + "?api_key=s3cret&z=1"), {"", {"api_key"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(KindOf(r.error()), FailureKind::kTransport);
  EXPECT_TRUE(r.error().Text().starts_with("GET \"" + url + "?z=1\": ")) << r.error().Text();
  EXPECT_EQ(r.error().Text().find("s3cret"), std::string::npos);

  // Nor its user-info: the password of a base URL.
  std::string with_password = "http://user:pw-s3cret@" + url.substr(std::string("http://").size());
  auto r1 = client.Do(ctx, Make("GET", with_password));
  ASSERT_FALSE(r1);
  EXPECT_TRUE(r1.error().Text().starts_with("GET \"" + url + "\": ")) << r1.error().Text();

  Request shown = Make("GET", url + "?api_key=s3cret");
  shown.display_url = url;
  auto r2 = client.Do(ctx, shown);
  ASSERT_FALSE(r2);
  EXPECT_TRUE(r2.error().Text().starts_with("GET \"" + url + "\": ")) << r2.error().Text();
}

TEST_F(ClientTest, RequestsThatCannotBeBuiltSendNothing) {
  Request bad_method = Make("GE T", "http://127.0.0.1:1/");
  Request bad_scheme = Make("GET", "ftp://127.0.0.1/x");
  Request bad_url = Make("GET", "http://[::1/");
  Request bad_header = Make("GET", "http://127.0.0.1:1/", {{"X-A", "v\r\nInjected: 1"}});
  for (const Request& r : {bad_method, bad_scheme, bad_url, bad_header}) {
    auto res = client.Do(ctx, r);
    ASSERT_FALSE(res) << r.method << " " << r.url;
    EXPECT_EQ(KindOf(res.error()), FailureKind::kInvalidRequest) << res.error().Text();
  }
}

TEST_F(ClientTest, MultipartBodyIsParsedByTheServer) {
  server->Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
    seen.Record(req);
    ASSERT_TRUE(req.is_multipart_form_data());
    auto file = req.get_file_value("attachment");
    auto name = req.get_file_value("name");
    res.set_content(file.filename + "|" + file.content_type + "|" + file.content + "|" + name.content, "text/plain");
  });
  server.Start();
  auto form = MultipartWriter::New();
  ASSERT_TRUE(form);
  form->AddField("name", "notes");
  form->AddFile("attachment", "notes.txt", std::string("line\r\n--not-a-boundary\0x", 25));
  std::string body = form->Finish().Text();
  auto r = client.Do(ctx, Make("POST", server.Url("/upload"), {{"Content-Type", form->ContentType()}}, body));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->body, "notes.txt|application/octet-stream|" + std::string("line\r\n--not-a-boundary\0x", 25) + "|notes");
}

TEST_F(ClientTest, ProxyVariablesAreHonouredOnlyWhenAsked) {
  LocalServer proxy;
  Seen proxied;
  proxy->Get(R"(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    proxied.Record(req);
    res.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  server->Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  server.Start();
  test::ScopedEnv env;
  env.Set("http_proxy", proxy.URL()).Unset("no_proxy").Unset("NO_PROXY");

  auto direct = client.Do(ctx, Make("GET", server.Url("/x")));
  ASSERT_TRUE(direct) << direct.error().Text();
  EXPECT_EQ(direct->body, "direct");
  EXPECT_EQ(proxied.hits, 0);

  ClientOptions options = Direct();
  options.proxy_from_environment = true;
  auto via = Client(options).Do(ctx, Make("GET", server.Url("/x")));
  ASSERT_TRUE(via) << via.error().Text();
  EXPECT_EQ(via->body, "via proxy");
  EXPECT_EQ(proxied.hits, 1);
}

}  // namespace
}  // namespace ostrel::http
