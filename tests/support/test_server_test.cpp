#include "support/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace ostrel::test {
namespace {

TEST(TestServer, AnswersRegisteredRoutesAndRecordsRequests) {
  TestServer server;
  server.Handle("GET", "/repos/*/*", Reply{200, {{"X-Test", "1"}}, R"({"ok":true})"});
  server.Handle("POST", "/echo", [](const RecordedRequest& r) {
    return Reply{201, {}, r.body + "|" + r.Header("x-token"), "text/plain"};
  });

  httplib::Client client("127.0.0.1", server.port());
  auto get = client.Get("/repos/acme/tools?state=open&q=a%20b");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, R"({"ok":true})");
  EXPECT_EQ(get->get_header_value("X-Test"), "1");

  auto post = client.Post("/echo", httplib::Headers{{"X-Token", "secret"}}, "payload", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 201);
  EXPECT_EQ(post->body, "payload|secret");

  auto missing = client.Delete("/repos/acme/tools");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  std::vector<RecordedRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/repos/acme/tools");
  EXPECT_EQ(seen[0].raw_query, "state=open&q=a%20b");
  EXPECT_EQ(seen[1].body, "payload");
  EXPECT_EQ(seen[1].Header("X-TOKEN"), "secret");
  EXPECT_EQ(seen[2].method, "DELETE");
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
}

TEST(TestServer, LaterRegistrationWinsAndRecordsAreThreadSafe) {
  TestServer server;
  server.Handle("GET", "/*", Reply{200, {}, "general"});
  server.Handle("GET", "/special", Reply{202, {}, "special"});
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      for (int j = 0; j < 5; ++j) {
        auto res = client.Get("/special");
        EXPECT_TRUE(res && res->status == 202 && res->body == "special");
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(server.requests().size(), 40u);
  server.ClearRequests();
  EXPECT_TRUE(server.requests().empty());
}

TEST(TestServer, ServersGetDistinctPorts) {
  TestServer a, b;
  EXPECT_NE(a.port(), b.port());
  EXPECT_GT(a.port(), 0);
}

}  // namespace
}  // namespace ostrel::test
